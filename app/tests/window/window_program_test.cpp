// The real program's window on the virtual display, as a user meets it: the
// picker on a fresh data directory, the main panel once a language is stored,
// the window's size, limits and icon, the history window over a seeded store
// opened by its button, closing it, changes of language in the combo, and a
// start without display.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "games/history_queries.h"
#include "games/history_schema.h"
#include "gui/fonts/font_files.h"
#include "gui/translations/translations.h"
#include "mem/mod/observer_shm.h"
#include "settings/database.h"
#include "settings/settings_store.h"
#include "support/army_scenarios.h"
#include "support/fake_game.h"
#include "support/fresh_account.h"
#include "support/headless_gui.h"
#include "support/lineup_slots.h"
#include "support/loopback_port.h"
#include "support/slot_scenario.h"
#include "support/store_connections.h"
#include "support/store_dump.h"
#include "support/store_hold.h"
#include "support/observer_shm_writer.h"
#include "support/temp_dir.h"
#include "support/unit_world.h"
#include "x_display.h"

extern char** environ;

namespace tarvo {
namespace {

using namespace std::chrono_literals;

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program started without options, its output going to files in its data
// directory; killed at the end unless it ended. With `account_home` it runs as
// a new user would: that folder is its home, and none of the variables that
// name the data folder is set, so the store goes in ~/.local/share.
class Program {
public:
    // `outputs` names the output files apart, for two runs on one data directory.
    Program(const test::TempDir& home, bool with_display, const std::optional<std::string>& account_home = std::nullopt,
            const std::string& outputs = "")
        : home_(home), outputs_(outputs) {
        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry) {
            std::string text = *entry;
            if (text.starts_with("TARVO_HOME=")) continue;
            if (!with_display && (text.starts_with("DISPLAY=") || text.starts_with("WAYLAND_DISPLAY="))) continue;
            if (account_home && (text.starts_with("HOME=") || text.starts_with("APPDATA=") ||
                                 text.starts_with("XDG_DATA_HOME="))) {
                continue;
            }
            env.push_back(text);
        }
        env.push_back(account_home ? "HOME=" + *account_home : "TARVO_HOME=" + home.path());
        std::vector<char*> envp;
        for (std::string& text : env) envp.push_back(text.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, home.file(outputs + "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, home.file(outputs + "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::string program = TARVO_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0 && !exit_code_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The exit code, once it ended within `timeout`.
    std::optional<int> wait_for_exit(std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!exit_code_ && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        return exit_code_;
    }

    std::string err() const { return read_text(home_.file(outputs_ + "err.txt")); }
    std::string out() const { return read_text(home_.file(outputs_ + "out.txt")); }

private:
    const test::TempDir& home_;
    std::string outputs_;
    pid_t pid_ = 0;
    std::optional<int> exit_code_;
};

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
    int centre_x() const { return (left + right) / 2; }
};

// Where the pixels of one colour are, give or take `tolerance` per channel.
Box pixels_box(const test::Screenshot& shot, int red, int green, int blue, int tolerance) {
    Box box;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
            if (std::abs(p[0] - red) < tolerance && std::abs(p[1] - green) < tolerance &&
                std::abs(p[2] - blue) < tolerance) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

// Where the pixels of the accent colour (the title) are.
Box accent_pixels(const test::Screenshot& shot) { return pixels_box(shot, 245, 166, 35, 24); }

// Waits until the window shows its title, then saves the screenshot under `name`.
test::Screenshot screenshot_once_drawn(test::XDisplay& x, unsigned long window, const std::string& name) {
    test::Screenshot shot;
    for (auto deadline = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < deadline;) {
        shot = x.grab(window);
        if (!accent_pixels(shot).empty()) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(shot.save_png(name)) << name;
    return shot;
}

TEST(Window, FreshDataDirectoryShowsThePickerAndClosingEndsWithZero) {
    test::TempDir home;
    test::XDisplay x;
    Program program(home, true);
    ASSERT_TRUE(program.started());
    std::optional<unsigned long> window = x.wait_for_window("tarvo", 20s);
    ASSERT_TRUE(window) << program.err();

    EXPECT_EQ(x.size(*window), std::make_pair(1000, 660));
    EXPECT_EQ(x.size_hints(*window).min_size, std::make_pair(640, 480));
    EXPECT_EQ(x.icon_values(*window), 2u + 256u * 256u);  // width, height, then the pixels

    test::Screenshot shot = screenshot_once_drawn(x, *window, "window-picker.png");
    Box title = accent_pixels(shot);
    ASSERT_FALSE(title.empty()) << "the window drew nothing";
    EXPECT_NEAR(title.centre_x(), 500, 20);  // the picker's heading is centred
    EXPECT_GT(title.top, 60);                // below the picker's top space

    x.request_close(*window);
    EXPECT_EQ(program.wait_for_exit(10s), 0) << program.err();
}

TEST(Window, AStoredLanguageShowsTheMainPanel) {
    test::TempDir home;
    AppSettings stored;
    stored.language = Lang::pl;
    settings_save(stored, home.file("tarvo.db"));
    test::XDisplay x;
    Program program(home, true);
    std::optional<unsigned long> window = x.wait_for_window("tarvo", 20s);
    ASSERT_TRUE(window) << program.err();

    Box title = accent_pixels(screenshot_once_drawn(x, *window, "window-panel.png"));
    ASSERT_FALSE(title.empty());
    EXPECT_LT(title.left, 40);  // the panel's title sits at the top left (the overlay address is accent too)
    EXPECT_LT(title.top, 40);

    x.request_close(*window);
    EXPECT_EQ(program.wait_for_exit(10s), 0) << program.err();
}

// Where a picker button sits, as a headless first frame places it.
std::pair<int, int> picker_button_centre(const std::string& label) {
    test::TempDir scratch;
    test::HeadlessGui gui(font_search_from_environment());
    GuiApp app = test::make_gui_app(scratch.file("tarvo.db"));
    gui.frame(app);
    std::optional<ItemNote> button = gui.find(label, "button");
    if (!button) return {-1, -1};
    return {static_cast<int>((button->min.x + button->max.x) / 2), static_cast<int>((button->min.y + button->max.y) / 2)};
}

// A new user's first two starts: the language picked in the picker is kept in
// ~/.local/share, which the first start makes, so the second start opens on
// the main panel.
TEST(Window, ANewAccountKeepsTheLanguagePickedInThePicker) {
    test::TempDir home;
    const std::string account = home.file("account");
    std::filesystem::create_directory(account);
    const std::string db = account + "/.local/share/tarvo.db";
    test::XDisplay x;
    {
        Program program(home, true, account);
        std::optional<unsigned long> window = x.wait_for_window("tarvo", 20s);
        ASSERT_TRUE(window) << program.err();
        screenshot_once_drawn(x, *window, "window-new-account-picker.png");
        auto [button_x, button_y] = picker_button_centre("Polski  —  Wybierz język");
        ASSERT_GE(button_x, 0) << "no Polski button in the headless picker";
        x.click(*window, button_x, button_y);
        bool stored = false;
        for (auto deadline = std::chrono::steady_clock::now() + 5s;
             !stored && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(100ms);
            stored = language_chosen(db) && settings_load(db).language == Lang::pl;
        }
        EXPECT_TRUE(stored) << "the click did not store the language\n" << program.err();
        x.request_close(*window);
        EXPECT_EQ(program.wait_for_exit(10s), 0) << program.err();
        EXPECT_EQ(program.err().find("settings: "), std::string::npos) << program.err();  // every save went through
    }
    EXPECT_EQ(test::mode_bits(account + "/.local"), 0700);
    EXPECT_EQ(test::mode_bits(account + "/.local/share"), 0700);

    Program program(home, true, account);
    std::optional<unsigned long> window = x.wait_for_window("tarvo", 20s);
    ASSERT_TRUE(window) << program.err();
    Box title = accent_pixels(screenshot_once_drawn(x, *window, "window-new-account-restart.png"));
    ASSERT_FALSE(title.empty());
    EXPECT_LT(title.left, 40);  // the main panel's title, not the picker's centred one
    EXPECT_LT(title.top, 40);
    x.request_close(*window);
    EXPECT_EQ(program.wait_for_exit(10s), 0) << program.err();
}

// Runs of pixel rows holding bright (white) text in the left part of the
// window, above the battle-tag field (the first field-coloured pixel at x 700):
// below it the elements list runs past the window's bottom, so a line more at
// the top would push one out there.
int bright_text_lines(const test::Screenshot& shot) {
    auto pixel = [&](int x, int y) { return &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3]; };
    int bottom = shot.height;
    for (int y = 0; y < shot.height && shot.width > 700; ++y) {
        const std::uint8_t* p = pixel(700, y);
        if (std::abs(p[0] - 28) < 6 && std::abs(p[1] - 46) < 6 && std::abs(p[2] - 72) < 6) {
            bottom = y;
            break;
        }
    }
    // A gap of fewer than 4 dark rows stays inside a line (glyph bottoms differ by a row or two).
    int lines = 0;
    int dark_rows = 4;
    for (int y = 0; y < bottom; ++y) {
        bool bright = false;
        for (int x = 0; x < std::min(shot.width, 600) && !bright; ++x) {
            const std::uint8_t* p = pixel(x, y);
            bright = p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
        if (bright && dark_rows >= 4) ++lines;
        dark_rows = bright ? 0 : dark_rows + 1;
    }
    return lines;
}

// The main panel of a store with a language and the battle tag, its
// screenshot saved under `name`.
test::Screenshot main_panel_screenshot(const std::string& name) {
    test::TempDir home;
    settings_save(AppSettings{}, home.file("tarvo.db"));
    profile_save(home.file("tarvo.db"), "Grubby#1");
    test::XDisplay x;
    Program program(home, true);
    std::optional<unsigned long> window = x.wait_for_window("tarvo", 20s);
    EXPECT_TRUE(window) << program.err();
    if (!window) return {};
    std::this_thread::sleep_for(1s);  // the shared-memory thread's first passes
    test::Screenshot shot = screenshot_once_drawn(x, *window, name);
    x.request_close(*window);
    EXPECT_EQ(program.wait_for_exit(10s), 0) << program.err();
    return shot;
}

// The observer block of a match with the first `players` of two slots.
test::Screenshot observed_match_screenshot(int players, const std::string& name) {
    test::ObserverShmWriter writer{std::string(kObserverShmName), 0};
    writer.set_header(0, true, 61000, static_cast<std::uint8_t>(players));
    writer.set_map_name("(2)Echo Isles");
    writer.set_slot(0, "Grubby#1", 2, 3);
    if (players > 1) writer.set_slot(1, "Moon#22", 4, 3);
    return main_panel_screenshot(name);
}

TEST(Window, EachPlayerOfTheObserverBlockHasALine) {
    // While the block reports a match with slots, the rows come from it alone
    // (a game client elsewhere on the machine changes nothing).
    int one = bright_text_lines(observed_match_screenshot(1, "window-one-player.png"));
    int two = bright_text_lines(observed_match_screenshot(2, "window-two-players.png"));
    EXPECT_GT(one, 0);
    EXPECT_EQ(two, one + 1);
}

// Where the "Edit" window lies once open: the headless frames place it alike.
ItemNote editor_box(const std::string& db) {
    test::HeadlessGui gui;
    GuiApp app = test::make_gui_app(db);
    app.editor_element = "match_panel";
    gui.frame(app);
    return *gui.find("Edit — Match_Panel", "window");
}

// The centre of the first "edit…" button of the elements list: the first
// button-coloured run about as wide as that button near the left edge of the
// window's lower part (the live block above it varies in height).
std::optional<std::pair<int, int>> first_edit_button(const test::Screenshot& shot) {
    auto button = [&](int x, int y) {
        const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
        return std::abs(p[0] - 34) < 6 && std::abs(p[1] - 68) < 6 && std::abs(p[2] - 108) < 6;
    };
    for (int y = shot.height / 3; y < shot.height; ++y) {
        for (int x = 0; x < 300; ++x) {
            if (!button(x, y)) continue;
            int right = x;
            while (right + 1 < shot.width && button(right + 1, y)) ++right;
            if (right - x >= 40 && right - x <= 60) return std::make_pair((x + right) / 2, y + 6);
            x = right;
        }
    }
    return std::nullopt;
}

// The first edit button once two grabs half a second apart place it alike:
// the lines above it (the reader's status, the players of a client running
// elsewhere) come with the program's first passes and move the list down.
std::optional<std::pair<int, int>> settled_edit_button(test::XDisplay& x, unsigned long window) {
    std::optional<std::pair<int, int>> last;
    for (auto deadline = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < deadline;) {
        std::optional<std::pair<int, int>> found = first_edit_button(x.grab(window));
        if (found && found == last) return found;
        last = found;
        std::this_thread::sleep_for(500ms);
    }
    return std::nullopt;
}

// Pixels of the toolkit's focused title bar inside a box.
int title_bar_pixels(const test::Screenshot& shot, const ItemNote& box) {
    int count = 0;
    for (int y = static_cast<int>(box.min.y); y < static_cast<int>(box.min.y) + 16 && y < shot.height; ++y) {
        for (int x = static_cast<int>(box.min.x); x < static_cast<int>(box.max.x) && x < shot.width; ++x) {
            const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
            if (std::abs(p[0] - 41) < 6 && std::abs(p[1] - 74) < 6 && std::abs(p[2] - 122) < 6) ++count;
        }
    }
    return count;
}

// Pixels of one colour, give or take a little.
int pixels_of(const test::Screenshot& shot, int red, int green, int blue) {
    int count = 0;
    for (std::size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
        if (std::abs(shot.rgb[i] - red) < 12 && std::abs(shot.rgb[i + 1] - green) < 12 &&
            std::abs(shot.rgb[i + 2] - blue) < 12)
            ++count;
    }
    return count;
}

TEST(Window, EditOpensTheEditorWindowAndWritesNothing) {
    test::TempDir home;
    AppSettings stored;
    stored.presets[0].port = test::free_loopback_port();
    settings_save(stored, home.file("tarvo.db"));
    ItemNote editor = editor_box(home.file("tarvo.db"));
    test::XDisplay x;
    Program program(home, true);
    std::optional<unsigned long> window = x.wait_for_window("tarvo", 20s);
    ASSERT_TRUE(window) << program.err();
    test::Screenshot before = screenshot_once_drawn(x, *window, "window-before-editor.png");
    EXPECT_LT(title_bar_pixels(before, editor), 100);
    AppSettings shown = settings_load(home.file("tarvo.db"));
    std::optional<std::pair<int, int>> edit = settled_edit_button(x, *window);
    ASSERT_TRUE(edit);
    x.click(*window, edit->first, edit->second);
    int bar = 0;
    test::Screenshot shot;
    for (auto deadline = std::chrono::steady_clock::now() + 5s; bar < 1000 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(100ms);
        shot = x.grab(*window);
        bar = title_bar_pixels(shot, editor);
    }
    EXPECT_GE(bar, 1000) << "no editor title bar";
    EXPECT_TRUE(shot.save_png("window-editor.png"));
    EXPECT_EQ(settings_load(home.file("tarvo.db")), shown);

    x.request_close(*window);
    EXPECT_EQ(program.wait_for_exit(10s), 0) << program.err();
}

// The centre of the rightmost button of the `row`-th run (from 0) of pixel
// rows below the top that hold button-coloured pixels. Run 0 is the presets
// row, whose rightmost button is "+ copy" while the first preset is selected
// (no delete button); run 1 is the overlay address row, ending in "Match history".
std::optional<std::pair<int, int>> rightmost_button(const test::Screenshot& shot, int row) {
    auto button = [&](int x, int y) {
        const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
        return std::abs(p[0] - 34) < 6 && std::abs(p[1] - 68) < 6 && std::abs(p[2] - 108) < 6;
    };
    bool in_run = false;
    for (int y = 30; y < shot.height / 2; ++y) {
        int right = -1;
        for (int x = 0; x < shot.width; ++x) {
            if (button(x, y)) right = x;
        }
        if (right < 0) {
            in_run = false;
            continue;
        }
        if (in_run) continue;
        in_run = true;
        if (row-- > 0) continue;
        int left = right;
        while (left > 0 && button(left - 1, y)) --left;
        return std::make_pair((left + right) / 2, y + 4);
    }
    return std::nullopt;
}

TEST(Window, TheHistoryWindowShowsTheSeededRows) {
    test::TempDir home;
    std::string db = home.file("tarvo.db");
    settings_save(AppSettings{}, db);
    profile_save(db, "Grubby#1");
    {
        auto history = test::history_connection(db);
        ASSERT_TRUE(history);
        SQLite::Statement insert(*history,
                                 "INSERT INTO games (started_at, ended_at, my_tag, my_race, opponent, opponent_race, "
                                 "mode, result, realm) VALUES (?, ?, 'Grubby#1', 2, ?, 4, '1v1', ?, ?)");
        struct Seed {
            int64_t started;
            const char* opponent;
            const char* result;
            const char* realm;
        } seeds[] = {{1714550400, "Moon#22", "win", "w3champions"},
                     {1714554000, "Happy#7", "loss", "battlenet"},
                     {1714557600, "Lyn#3", "win", "w3champions"}};
        for (const Seed& seed : seeds) {
            insert.bind(1, seed.started);
            insert.bind(2, seed.started + 754);
            insert.bind(3, seed.opponent);
            insert.bind(4, seed.result);
            insert.bind(5, seed.realm);
            insert.exec();
            insert.reset();
        }
    }
    test::XDisplay x;
    Program program(home, true);
    std::optional<unsigned long> window = x.wait_for_window("tarvo", 20s);
    ASSERT_TRUE(window) << program.err();
    test::Screenshot panel = screenshot_once_drawn(x, *window, "window-history-button.png");
    std::optional<std::pair<int, int>> match_history = rightmost_button(panel, 1);
    ASSERT_TRUE(match_history);
    x.click(*window, match_history->first, match_history->second);
    test::Screenshot shot;
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
        shot = x.grab(*window);
        if (pixels_of(shot, 120, 220, 130) > 20) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(shot.save_png("window-history.png"));
    // The result cells: two wins in green, one loss in red.
    int green = pixels_of(shot, 120, 220, 130);
    int red = pixels_of(shot, 240, 120, 120);
    EXPECT_GT(green, 20);
    EXPECT_GT(red, 10);
    EXPECT_GT(green, red);

    // Its close button, at the right end of the active title bar, closes it.
    Box title_bar = pixels_box(shot, 41, 74, 122, 4);
    ASSERT_FALSE(title_bar.empty());
    x.click(*window, title_bar.right - 12, title_bar.top + 10);
    test::Screenshot closed = x.grab(*window);
    EXPECT_TRUE(closed.save_png("window-history-closed.png"));
    EXPECT_EQ(pixels_of(closed, 120, 220, 130), 0);
    // Where its title bar was, the main panel shows again (its own widgets may
    // share the title bar's colour elsewhere).
    int title_pixels = 0;
    const int row = title_bar.top + 10;
    for (int x = title_bar.left; x <= title_bar.right; ++x) {
        const std::uint8_t* p = &closed.rgb[(static_cast<std::size_t>(row) * closed.width + x) * 3];
        if (std::abs(p[0] - 41) < 4 && std::abs(p[1] - 74) < 4 && std::abs(p[2] - 122) < 4) ++title_pixels;
    }
    EXPECT_LT(title_pixels, (title_bar.right - title_bar.left) / 4);
}

// Pixels of bright (white) text anywhere in the window.
int bright_pixels(const test::Screenshot& shot) {
    int count = 0;
    for (std::size_t i = 0; i + 2 < shot.rgb.size(); i += 3) {
        if (shot.rgb[i] > 200 && shot.rgb[i + 1] > 200 && shot.rgb[i + 2] > 200) ++count;
    }
    return count;
}

// Whether two screenshots agree in the pixel rows [top, bottom).
bool same_rows(const test::Screenshot& a, const test::Screenshot& b, int top, int bottom) {
    if (a.width != b.width || a.height != b.height || bottom > a.height) return false;
    const std::size_t row = static_cast<std::size_t>(a.width) * 3;
    return std::equal(a.rgb.begin() + top * row, a.rgb.begin() + bottom * row, b.rgb.begin() + top * row);
}

// The language combo of the main panel and the entry of `target` in its open
// popup, as headless frames of the same settings in `shown` place them (a
// copy of the store: nothing headless reaches the program's).
struct LanguageCombo {
    ItemNote face;
    ItemNote entry;
    ItemNote first_edit;  // the elements list's first "edit…" button, to line the frames up with the window
};

LanguageCombo language_combo(Lang shown, Lang target) {
    test::TempDir home;
    AppSettings stored;
    stored.language = shown;
    settings_save(stored, home.file("tarvo.db"));
    test::HeadlessGui gui(font_search_from_environment());
    GuiApp app = test::make_gui_app(home.file("tarvo.db"));
    gui.frame(app);
    gui.frame(app);
    LanguageCombo combo;
    combo.face = *gui.find(lang_native_name(shown), "combo");
    combo.first_edit = gui.find_all(tr(shown, "app.edit"), "button").at(0);
    gui.click_item(app, combo.face);
    combo.entry = *gui.find(lang_native_name(target), "selectable");
    return combo;
}

std::pair<int, int> centre_below(const ItemNote& item, int dy) {
    return {static_cast<int>((item.min.x + item.max.x) / 2), static_cast<int>((item.min.y + item.max.y) / 2) + dy};
}

// A change of language changes the font atlas between two frames (its
// glyphs, and the rows of its texture they are in): the window keeps drawing
// in every direction of the change.
TEST(Window, SwitchingTheLanguageKeepsTheWindowDrawn) {
    test::TempDir home;
    const std::string db = home.file("tarvo.db");
    AppSettings stored;
    stored.presets[0].port = test::free_loopback_port();
    settings_save(stored, db);
    test::XDisplay x;
    Program program(home, true);
    std::optional<unsigned long> window = x.wait_for_window("tarvo", 20s);
    ASSERT_TRUE(window) << program.err();
    screenshot_once_drawn(x, *window, "window-language-start.png");

    // The live block above the list differs from the headless one (the
    // reader's status): the first "edit…" button lines the two up.
    std::optional<std::pair<int, int>> edit = settled_edit_button(x, *window);
    ASSERT_TRUE(edit);
    const int dy = edit->second - 6 - static_cast<int>(language_combo(Lang::en, Lang::ko).first_edit.min.y);

    Lang shown = Lang::en;
    for (Lang target : {Lang::ko, Lang::zh_hans, Lang::en}) {
        SCOPED_TRACE(lang_code(target));
        LanguageCombo combo = language_combo(shown, target);
        test::Screenshot before = x.grab(*window);
        auto [face_x, face_y] = centre_below(combo.face, dy);
        x.click(*window, face_x, face_y);
        std::this_thread::sleep_for(300ms);
        auto [entry_x, entry_y] = centre_below(combo.entry, dy);
        x.click(*window, entry_x, entry_y);
        bool stored_language = false;
        for (auto deadline = std::chrono::steady_clock::now() + 5s;
             !stored_language && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(100ms);
            stored_language = settings_load(db).language == target;
        }
        ASSERT_TRUE(stored_language) << "the click did not choose the language\n" << program.err();
        shown = target;
        // The presets row's label is translated: once it changed the window
        // draws the frames after the change, when a lost renderer draws
        // nothing. The change takes a while on a busy machine.
        bool redrawn = false;
        for (auto deadline = std::chrono::steady_clock::now() + 30s;
             !redrawn && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(100ms);
            redrawn = !same_rows(before, x.grab(*window), 38, 58);
        }
        EXPECT_TRUE(redrawn) << "the window still shows the frame before the change";
        std::this_thread::sleep_for(300ms);
        test::Screenshot shot = x.grab(*window);
        EXPECT_TRUE(shot.save_png(std::string("window-language-") + lang_code(target) + ".png"));
        Box title = accent_pixels(shot);
        EXPECT_FALSE(title.empty()) << "no accent pixels: a black window";
        EXPECT_LT(title.top, 40);
        EXPECT_GT(bright_pixels(shot), 2000) << "no text";
    }

    x.request_close(*window);
    EXPECT_EQ(program.wait_for_exit(10s), 0) << program.err();
}

// At a display scale of 2 (Xft.dpi 192, as a 4K screen at 200 %) the
// window opens at twice its size in points, with twice its least size, and
// draws the picker's heading twice as large, still centred.
TEST(Window, AtDisplayScaleTwoTheWindowAndItsTextAreTwiceAsLarge) {
    test::XDisplay x;
    Box heading[2];
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        test::ScopedResources dpi(x, scale == 2 ? "Xft.dpi:\t192\n" : "");
        test::TempDir home;
        Program program(home, true);
        std::optional<unsigned long> window = x.wait_for_window("tarvo", 20s);
        ASSERT_TRUE(window) << program.err();
        EXPECT_EQ(x.size(*window), std::make_pair(1000 * scale, 660 * scale));
        EXPECT_EQ(x.size_hints(*window).min_size, std::make_pair(640 * scale, 480 * scale));
        heading[scale - 1] = accent_pixels(
            screenshot_once_drawn(x, *window, "window-picker-scale-" + std::to_string(scale) + ".png"));
        ASSERT_FALSE(heading[scale - 1].empty()) << "the window drew nothing";
        EXPECT_NEAR(heading[scale - 1].centre_x(), 500 * scale, 20 * scale);
        x.request_close(*window);
        EXPECT_EQ(program.wait_for_exit(10s), 0) << program.err();
    }
    const int height_1 = heading[0].bottom - heading[0].top;
    const int height_2 = heading[1].bottom - heading[1].top;
    EXPECT_NEAR(height_2, 2 * height_1, 3) << "the heading is " << height_1 << " and " << height_2 << " pixels high";
    EXPECT_NEAR(heading[1].top, 2 * heading[0].top, 6);
}

// The first pixel row of the battle-tag field: the first run of at least 12
// field-coloured rows at x 700 (the fields of the presets row end before it).
std::optional<int> tag_field_top(const test::Screenshot& shot) {
    int run = 0;
    for (int y = 0; y < shot.height && shot.width > 700; ++y) {
        const std::uint8_t* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + 700) * 3];
        bool field = std::abs(p[0] - 28) < 6 && std::abs(p[1] - 46) < 6 && std::abs(p[2] - 72) < 6;
        run = field ? run + 1 : 0;
        if (run == 12) return y - 11;
    }
    return std::nullopt;
}

// The pixels of the tag field's rows, left of x 700, once the window shows it.
std::vector<std::uint8_t> tag_field_pixels(const test::Screenshot& shot) {
    std::optional<int> top = tag_field_top(shot);
    if (!top) return {};
    std::vector<std::uint8_t> pixels;
    for (int y = *top; y < *top + 20 && y < shot.height; ++y) {
        const std::uint8_t* row = &shot.rgb[static_cast<std::size_t>(y) * shot.width * 3];
        pixels.insert(pixels.end(), row, row + 700 * 3);
    }
    return pixels;
}

// The program over a store with the language and the battle tag.
struct TagWindow {
    TagWindow(test::XDisplay& x, Lang lang, const std::string& tag) {
        AppSettings stored;
        stored.language = lang;
        stored.presets[0].port = test::free_loopback_port();
        settings_save(stored, home.file("tarvo.db"));
        profile_save(home.file("tarvo.db"), tag);
        program.emplace(home, true);
        window = x.wait_for_window("tarvo", 20s);
    }
    test::TempDir home;
    std::optional<Program> program;
    std::optional<unsigned long> window;
};

// Names of the other script and rare ideographs in the battle-tag field draw
// their own glyphs once the font step has added them, not U+FFFD's: the
// field's pixels come to differ from those of the same tag with "�" in place
// of each such character.
TEST(Window, TheTagFieldDrawsRareCharactersAndTheOtherScript) {
    struct Case {
        Lang lang;
        std::string tag;
        std::string replaced;
    } cases[] = {
        {Lang::zh_hans, "娜흑#1", "��#1"},
        {Lang::ko, "张娜#1", "��#1"},
    };
    test::XDisplay x;
    for (const Case& c : cases) {
        SCOPED_TRACE(lang_code(c.lang));
        std::vector<std::uint8_t> replaced;
        {
            TagWindow shown(x, c.lang, c.replaced);
            ASSERT_TRUE(shown.window) << shown.program->err();
            screenshot_once_drawn(x, *shown.window, std::string("window-tag-replaced-") + lang_code(c.lang) + ".png");
            std::this_thread::sleep_for(1500ms);  // past the time a font build could take
            replaced = tag_field_pixels(x.grab(*shown.window));
            ASSERT_FALSE(replaced.empty()) << "no tag field";
            x.request_close(*shown.window);
            EXPECT_EQ(shown.program->wait_for_exit(10s), 0) << shown.program->err();
        }
        TagWindow shown(x, c.lang, c.tag);
        ASSERT_TRUE(shown.window) << shown.program->err();
        screenshot_once_drawn(x, *shown.window, "window-tag.png");
        bool own_glyphs = false;
        test::Screenshot shot;
        for (auto deadline = std::chrono::steady_clock::now() + 15s;
             !own_glyphs && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(200ms);
            shot = x.grab(*shown.window);
            std::vector<std::uint8_t> pixels = tag_field_pixels(shot);
            own_glyphs = !pixels.empty() && pixels != replaced;
        }
        EXPECT_TRUE(shot.save_png(std::string("window-tag-") + lang_code(c.lang) + ".png"));
        EXPECT_TRUE(own_glyphs) << "the tag field still draws U+FFFD";
        x.request_close(*shown.window);
        EXPECT_EQ(shown.program->wait_for_exit(10s), 0) << shown.program->err();
    }
}

bool serves_overlay(std::uint16_t port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(0, 200000);
    httplib::Result answer = client.Get("/overlay");
    return answer && answer->status == 200;
}

TEST(Window, CopyingThePresetServesTheNextPortWithinASecondAndAHalf) {
    test::TempDir home;
    const std::uint16_t port = test::free_loopback_port_pair();
    AppSettings stored;
    stored.presets[0].port = port;
    settings_save(stored, home.file("tarvo.db"));
    test::XDisplay x;
    Program program(home, true);
    std::optional<unsigned long> window = x.wait_for_window("tarvo", 20s);
    ASSERT_TRUE(window) << program.err();
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!serves_overlay(port) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(serves_overlay(port)) << program.err();

    std::optional<std::pair<int, int>> at = rightmost_button(screenshot_once_drawn(x, *window, "window-presets.png"), 0);
    ASSERT_TRUE(at);
    x.click(*window, at->first, at->second);
    auto clicked = std::chrono::steady_clock::now();
    bool served = false;
    while (!served && std::chrono::steady_clock::now() < clicked + 1500ms) {
        served = serves_overlay(static_cast<std::uint16_t>(port + 1));
        if (!served) std::this_thread::sleep_for(25ms);
    }
    EXPECT_TRUE(served) << "no overlay on the copy's port within 1.5 s\n" << program.err();
    std::vector<Preset> presets = settings_load(home.file("tarvo.db")).presets;
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[1].port, port + 1);
    EXPECT_EQ(presets[1].name, "Preset 2");
    screenshot_once_drawn(x, *window, "window-preset-copied.png");

    x.request_close(*window);
    EXPECT_EQ(program.wait_for_exit(10s), 0) << program.err();
}

// Where the pixels of the store's status line are.
Box warning_pixels(const test::Screenshot& shot) { return pixels_box(shot, 240, 110, 90, 16); }

// Another program holds the store's lock when the window starts: the picker
// shows with the line that the settings could not be read, and nothing is
// written. Once the lock is gone the next retry reads the store: the main
// panel follows without the line, and one edit changes its own key alone.
TEST(Window, AStoreLockedAtTheStartIsShownOnceItCanBeRead) {
    test::TempDir home;
    const std::string db = home.file("tarvo.db");
    const std::uint16_t port = test::free_loopback_port_pair();
    AppSettings stored;
    stored.language = Lang::pl;
    stored.presets[0].name = "Default";
    stored.presets[0].port = port;
    preset_add_copy(stored.presets, 0, "Tournament");
    settings_save(stored, db);
    settings_save(settings_load(db), db);  // the presets' text as the window writes it back
    // A store in rollback mode: a held exclusive lock stops its readers too.
    SQLite::Database holder(db, SQLite::OPEN_READWRITE);
    holder.exec("PRAGMA journal_mode=DELETE");
    const std::set<std::string> before = test::stored_values(db);
    holder.exec("BEGIN EXCLUSIVE");

    test::XDisplay x;
    Program program(home, true);
    std::optional<unsigned long> window = x.wait_for_window("tarvo", 30s);
    ASSERT_TRUE(window) << program.err();
    test::Screenshot locked = screenshot_once_drawn(x, *window, "window-store-locked.png");
    EXPECT_NEAR(accent_pixels(locked).centre_x(), 500, 20);  // the picker
    EXPECT_FALSE(warning_pixels(locked).empty()) << "no status line";
    EXPECT_NE(program.err().find("settings: cannot read the settings: database is locked"), std::string::npos)
        << program.err();

    holder.exec("ROLLBACK");
    const auto released = std::chrono::steady_clock::now();
    test::Screenshot read;
    for (auto deadline = released + 10s; std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(100ms);
        read = x.grab(*window);
        Box title = accent_pixels(read);
        if (!title.empty() && title.left < 40 && warning_pixels(read).empty()) break;
    }
    EXPECT_TRUE(read.save_png("window-store-read.png"));
    EXPECT_LT(accent_pixels(read).left, 40) << "still the picker\n" << program.err();
    EXPECT_TRUE(warning_pixels(read).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - released, 5s);
    EXPECT_EQ(test::stored_values(db), before);

    std::optional<std::pair<int, int>> copy = rightmost_button(read, 0);  // "+ copy"
    ASSERT_TRUE(copy);
    x.click(*window, copy->first, copy->second);
    std::vector<Preset> presets;
    for (auto deadline = std::chrono::steady_clock::now() + 5s;
         presets.size() != 3 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(100ms);
        presets = settings_load(db).presets;
    }
    ASSERT_EQ(presets.size(), 3u) << program.err();
    EXPECT_EQ(presets[0].name, "Default");
    EXPECT_EQ(presets[1].name, "Tournament");
    std::set<std::string> changed = test::changed_values(before, test::stored_values(db));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(changed.begin()->starts_with("app_options presets value = ")) << *changed.begin();

    x.request_close(*window);
    EXPECT_EQ(program.wait_for_exit(10s), 0) << program.err();
}

// Another program holds the store's write lock when the user makes a change:
// the main panel says the change is not saved yet, and closing the window
// right after the lock is gone still stores it.
TEST(Window, AChangeThatMetALockIsSavedWhenTheWindowCloses) {
    test::TempDir home;
    const std::string db = home.file("tarvo.db");
    AppSettings stored;
    stored.presets[0].port = test::free_loopback_port_pair();
    settings_save(stored, db);
    test::XDisplay x;
    Program program(home, true);
    std::optional<unsigned long> window = x.wait_for_window("tarvo", 20s);
    ASSERT_TRUE(window) << program.err();
    std::optional<std::pair<int, int>> copy = rightmost_button(screenshot_once_drawn(x, *window, "window-unlocked.png"), 0);
    ASSERT_TRUE(copy);

    SQLite::Database holder(db, SQLite::OPEN_READWRITE);
    holder.exec("BEGIN IMMEDIATE");
    x.click(*window, copy->first, copy->second);  // its save gives up after a moment
    test::Screenshot pending;
    for (auto deadline = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(100ms);
        pending = x.grab(*window);
        if (!warning_pixels(pending).empty()) break;
    }
    EXPECT_TRUE(pending.save_png("window-store-pending.png"));
    Box line = warning_pixels(pending);
    ASSERT_FALSE(line.empty()) << "no status line\n" << program.err();
    EXPECT_LT(line.top, 60);  // under the title
    holder.exec("ROLLBACK");

    x.request_close(*window);
    EXPECT_EQ(program.wait_for_exit(10s), 0) << program.err();
    EXPECT_EQ(settings_load(db).presets.size(), 2u) << program.err();
    EXPECT_NE(program.err().find("settings: changes not saved: database is locked"), std::string::npos)
        << program.err();
    EXPECT_EQ(program.err().find("at close"), std::string::npos) << program.err();
}

TEST(Window, WithoutADisplayTheStartIsFatalWithOneLine) {
    test::TempDir home;
    Program program(home, false);
    EXPECT_EQ(program.wait_for_exit(20s), 101);
    std::string err = program.err();
    EXPECT_TRUE(err.starts_with("failed to start the window: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// The history's rows once `ready` holds for them, waiting up to 20 s.
template <class Ready>
std::vector<GameRow> wait_for_rows(const std::string& db, Ready ready) {
    std::vector<GameRow> rows;
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
        rows = history_query(db, HistoryFilter{}, 10, kBusyTimeout);
        if (ready(rows)) break;
        std::this_thread::sleep_for(100ms);
    }
    return rows;
}

// A second click on the launcher while the first run records a match: the
// second start shows why nothing new happened in a small window of its own,
// its button ends it with code 0, and the first run's match stays open and
// recorded once.
TEST(Window, ASecondStartOnTheSameStoreShowsWhyAndLeavesTheRunningMatchAlone) {
    test::TempDir home;
    const std::string db = home.file("tarvo.db");
    settings_save(AppSettings{}, db);
    profile_save(db, "Grubby#1234");
    test::FakeGame game;
    test::BuiltWorld built = test::build_unit_world(test::two_player_world(), test::fake_game_place(game));
    test::write_world(game, built);
    test::lineup_slots(game, built, {{1, "Grubby#1234"}, {2, "Moon#5678"}}).apply(game);

    test::XDisplay x;
    Program first(home, true);
    std::optional<unsigned long> window = x.wait_for_window("tarvo", 20s, first.pid());
    ASSERT_TRUE(window) << first.err();
    std::vector<GameRow> rows = wait_for_rows(db, [](const std::vector<GameRow>& found) { return !found.empty(); });
    ASSERT_EQ(rows.size(), 1u) << first.err();
    ASSERT_EQ(rows[0].ended_at, std::nullopt);

    Program second(home, true, std::nullopt, "second-");
    ASSERT_TRUE(second.started());
    std::optional<unsigned long> notice = x.wait_for_window("tarvo", 20s, second.pid());
    ASSERT_TRUE(notice) << second.err();
    test::Screenshot shot;
    std::optional<std::pair<int, int>> close_button;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !close_button && std::chrono::steady_clock::now() < deadline;) {
        shot = x.grab(*notice);
        // Until the notice has drawn, a grab shows what lies under it: the
        // first run's window, whose buttons share the colour. The notice's
        // one button sits below its message.
        Box button = pixels_box(shot, 34, 68, 108, 6);
        if (!button.empty() && button.top > shot.height / 2) {
            close_button = std::make_pair(button.centre_x(), (button.top + button.bottom) / 2);
        } else {
            std::this_thread::sleep_for(100ms);
        }
    }
    EXPECT_TRUE(shot.save_png("window-already-running.png"));
    ASSERT_TRUE(close_button) << "the notice drew no button";
    EXPECT_GT(close_button->first, shot.width / 2);  // at the right, below the message
    EXPECT_GT(pixels_of(shot, 255, 255, 255), 100) << "the notice drew no text";
    x.click(*notice, close_button->first, close_button->second);
    EXPECT_EQ(second.wait_for_exit(10s), 0) << second.err();
    EXPECT_EQ(second.err(), "tarvo is already running for " + home.path() + " (pid " + std::to_string(first.pid()) +
                                ")\n");
    EXPECT_EQ(second.out(), "");  // not even the icon-preload thread started

    rows = history_query(db, HistoryFilter{}, 10, kBusyTimeout);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ended_at, std::nullopt);  // still running, not closed as left open
    x.request_close(*window);
    EXPECT_EQ(first.wait_for_exit(10s), 0) << first.err();
    EXPECT_EQ(first.out().find("games: closed"), std::string::npos) << first.out();
}

// Whether the overlay's data says that a match is on; none when it does not answer.
std::optional<bool> overlay_in_game(std::uint16_t port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(0, 200000);
    httplib::Result answer = client.Get("/overlay/data");
    if (!answer || answer->status != 200) return std::nullopt;
    nlohmann::json data = nlohmann::json::parse(answer->body, nullptr, false);
    if (!data.is_object() || !data.contains("in_game") || !data["in_game"].is_boolean()) return std::nullopt;
    return data["in_game"].get<bool>();
}

// A match of the fake game between the user and Moon#5678, recorded by the
// program on a store of its own; the overlay on `port`.
struct HeldStoreMatch {
    HeldStoreMatch() {
        AppSettings stored;
        stored.presets[0].port = port;
        settings_save(stored, db);
        profile_save(db, "Grubby#1234");
        test::write_world(game, built);
        test::lineup_slots(game, built, {{1, "Grubby#1234"}, {2, "Moon#5678"}}).apply(game);
    }
    // Moon leaves, and a second later the game closes: the user won.
    void opponent_leaves_then_the_game_closes() {
        test::SlotFields left = test::player_fields(built.lineup[1].color, built.lineup[1].color % 2, 2);
        left.slot_state = 2;
        test::MemoryPatch patch;
        test::put_slot_fields(patch, built.lineup[1].addr, left);
        patch.apply(game);
        std::this_thread::sleep_for(1s);
        game.exit_and_wait();
    }

    test::TempDir home;
    std::string db = home.file("tarvo.db");
    std::uint16_t port = test::free_loopback_port_pair();
    test::FakeGame game;
    test::BuiltWorld built = test::build_unit_world(test::two_player_world(), test::fake_game_place(game));
};

const std::string kHeldStoreLine =
    "games: the match history cannot be written: database is locked (matches are kept in memory and written as soon "
    "as it can be)";

// Another program holds the store so that even reads fail while a match ends:
// the overlay shows the game gone within a couple of seconds, as it does
// without the hold, and the row reads "win" within seconds of the hold's end.
TEST(Window, AMatchThatEndsWhileTheStoreIsHeldIsShownAtOnceAndStoredOnceItIsReleased) {
    HeldStoreMatch match;
    test::XDisplay x;
    Program program(match.home, true);
    std::optional<unsigned long> window = x.wait_for_window("tarvo", 20s, program.pid());
    ASSERT_TRUE(window) << program.err();
    std::vector<GameRow> rows =
        wait_for_rows(match.db, [](const std::vector<GameRow>& found) { return found.size() == 1; });
    ASSERT_EQ(rows.size(), 1u) << program.err();
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         overlay_in_game(match.port) != true && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(overlay_in_game(match.port), true);

    auto hold = std::make_unique<test::StoreHold>(match.db, test::StoreHold::Kind::blocks_reads);
    match.opponent_leaves_then_the_game_closes();
    const auto closed = std::chrono::steady_clock::now();
    while (overlay_in_game(match.port) != false && std::chrono::steady_clock::now() < closed + 10s) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(overlay_in_game(match.port), false);
    EXPECT_LT(std::chrono::steady_clock::now() - closed, 2s) << "the overlay waited on the store";
    std::this_thread::sleep_until(closed + 8s);  // the grace, and retries that meet the hold
    EXPECT_NE(program.err().find(kHeldStoreLine), std::string::npos) << program.err();

    hold.reset();
    const auto released = std::chrono::steady_clock::now();
    rows = wait_for_rows(match.db, [](const std::vector<GameRow>& found) {
        return found.size() == 1 && found[0].result == std::optional<std::string>("win");
    });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].result, "win") << program.err();
    EXPECT_LT(std::chrono::steady_clock::now() - released, 5s);
    x.request_close(*window);
    EXPECT_EQ(program.wait_for_exit(15s), 0) << program.err();
    EXPECT_NE(program.err().find("games: the match history is written again"), std::string::npos) << program.err();
}

// The window closes while a match's end is kept for a held store: the end
// gets one last try, which lands when the hold ends two seconds after the
// close; when it does not end, one line names the match, and the next start
// closes its row. A start 1.5 s after the close, while that try runs, waits
// for it and then opens its own window, and the match is recorded once.
TEST(Window, ClosingWhileAMatchEndIsKeptGivesItOneLastTry) {
    for (bool released_after_the_close : {true, false}) {
        SCOPED_TRACE(released_after_the_close ? "the hold ends after the close" : "the hold stays");
        HeldStoreMatch match;
        test::XDisplay x;
        Program program(match.home, true);
        std::optional<unsigned long> window = x.wait_for_window("tarvo", 20s, program.pid());
        ASSERT_TRUE(window) << program.err();
        ASSERT_EQ(wait_for_rows(match.db, [](const std::vector<GameRow>& found) { return found.size() == 1; }).size(),
                  1u)
            << program.err();

        auto hold = std::make_unique<test::StoreHold>(match.db, test::StoreHold::Kind::blocks_reads);
        match.opponent_leaves_then_the_game_closes();
        for (auto deadline = std::chrono::steady_clock::now() + 15s;
             program.err().find(kHeldStoreLine) == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_NE(program.err().find(kHeldStoreLine), std::string::npos) << program.err();

        x.request_close(*window);
        const auto close = std::chrono::steady_clock::now();
        std::thread release;
        if (released_after_the_close) {
            release = std::thread([&] {
                std::this_thread::sleep_until(close + 2s);
                hold.reset();
            });
        }
        std::this_thread::sleep_until(close + 1500ms);
        Program next(match.home, true, std::nullopt, "next-");
        ASSERT_TRUE(next.started());
        EXPECT_EQ(program.wait_for_exit(15s), 0) << program.err();
        EXPECT_LT(std::chrono::steady_clock::now() - close, 10s);
        if (release.joinable()) release.join();
        hold.reset();
        std::optional<unsigned long> next_window = x.wait_for_window("tarvo", 20s, next.pid());
        ASSERT_TRUE(next_window) << next.err();
        EXPECT_EQ(x.size(*next_window), std::make_pair(1000, 660)) << "the notice of a second start";
        EXPECT_EQ(next.err().find("already running"), std::string::npos) << next.err();
        x.request_close(*next_window);
        EXPECT_EQ(next.wait_for_exit(15s), 0) << next.err();
        std::vector<GameRow> rows = history_query(match.db, HistoryFilter{}, 10, kBusyTimeout);
        ASSERT_EQ(rows.size(), 1u);
        const std::string lost =
            "games: 1 match kept in memory could not be written at close (database is locked) and is not recorded, "
            "against: Moon#5678\n";
        if (released_after_the_close) {
            EXPECT_EQ(rows[0].result, "win") << program.err();
            EXPECT_EQ(program.err().find(lost), std::string::npos) << program.err();
            EXPECT_EQ(next.out().find("games: closed"), std::string::npos) << next.out();
        } else {
            EXPECT_EQ(rows[0].result, "unknown");  // closed by the next start
            EXPECT_NE(program.err().find(lost), std::string::npos) << program.err();
            EXPECT_NE(next.out().find("games: closed 1 match(es) left open by a previous run"), std::string::npos)
                << next.out();
        }
    }
}

}  // namespace
}  // namespace tarvo
