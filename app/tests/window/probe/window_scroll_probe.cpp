// Tries the real program's window as a user with a long history does, on the
// virtual display, and prints what the user waited for:
// - a store of 2,000 matches whose lineups name players in thousands of
//   distinct Chinese characters and Hangul syllables;
// - the program started in the chosen language at display scale 1 or 2, its
//   history window opened by its button, then scrolled with the wheel at four
//   steps a second; or, with --switch-to, the language changed in the combo;
//   or, with --edit, the main panel scrolled to an element and its "Edit"
//   window opened, for the screenshot; or, with --hold-store, the observer
//   box ticked while the probe holds the store as another program would
//   (`write`: a write transaction in write-ahead-log mode; `read`: exclusive
//   locking mode, which fails even reads), for ten seconds, then released;
// - every frame the program presents is seen as damage to its window, so
//   the gaps between frames come from the program's own buffer swaps;
// - its resident memory, sampled through the run, and its peak;
// - a screenshot half a second after the last step.
//
// Usage (inside an X server that keeps its resources, as scripts/measure-window.sh starts it):
//   window_scroll_probe --program PATH --lang zh-Hans|ko|en|pl --scale 1|2 [--steps N]
//                       [--switch-to LANG | --edit ELEMENT | --hold-store write|read] [--png FILE]
#include <fcntl.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <fmt/format.h>

#include "common/utf8.h"
#include "games/history_schema.h"
#include "gui/fonts/font_files.h"
#include "gui/translations/translations.h"
#include "settings/database.h"
#include "settings/settings_store.h"
#include "support/headless_gui.h"
#include "support/store_connections.h"
#include "support/store_hold.h"
#include "support/temp_dir.h"
#include "../x_display.h"

// Last: Xlib's macros (None, Always, Status) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

extern char** environ;

namespace tarvo {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
    std::string program;
    Lang lang = Lang::zh_hans;
    float scale = 1;
    int steps = 120;
    std::optional<Lang> switch_to;
    std::string edit;  // an element id
    std::optional<test::StoreHold::Kind> hold;
    std::string png = "window-probe.png";
};

std::optional<Lang> lang_of(const std::string& code) {
    for (Lang lang : ALL_LANGS) {
        if (code == lang_code(lang)) return lang;
    }
    return std::nullopt;
}

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--program") options.program = value;
        else if (key == "--lang" && lang_of(value)) options.lang = *lang_of(value);
        else if (key == "--switch-to" && lang_of(value)) options.switch_to = lang_of(value);
        else if (key == "--scale") options.scale = std::stof(value);
        else if (key == "--steps") options.steps = std::stoi(value);
        else if (key == "--png") options.png = value;
        else if (key == "--edit") options.edit = value;
        else if (key == "--hold-store" && value == "write") options.hold = test::StoreHold::Kind::blocks_writes;
        else if (key == "--hold-store" && value == "read") options.hold = test::StoreHold::Kind::blocks_reads;
        else return std::nullopt;
    }
    if (options.program.empty()) return std::nullopt;
    return options;
}

// A player's name: two characters, Chinese for even numbers and Hangul for
// odd ones, spread over their blocks so that each name brings new ones.
std::string player_name(int k) {
    const bool chinese = k % 2 == 0;
    const char32_t base = chinese ? 0x4E00 : 0xAC00;
    const int span = chinese ? 0x9FA5 - 0x4E00 : 0xD7A3 - 0xAC00;
    std::string name;
    for (int j = 0; j < 2; ++j) append_code_point(name, base + static_cast<char32_t>(((k / 2) * 2 + j) * 7 % span));
    return name;
}

void seed_history(const std::string& db, int matches) {
    std::unique_ptr<SQLite::Database> history = test::history_connection(db);
    SQLite::Transaction transaction(*history);
    SQLite::Statement game(*history,
                           "INSERT INTO games (id, started_at, ended_at, my_tag, my_race, opponent, opponent_race, mode, "
                           "result, realm) VALUES (?, ?, ?, '主播#1234', 2, ?, 4, '4v4', ?, 'w3champions')");
    SQLite::Statement player(*history,
                             "INSERT INTO game_players (game_id, name, race, team, color, is_ai) VALUES (?, ?, 1, ?, ?, 0)");
    int next_name = 0;
    for (int id = 1; id <= matches; ++id) {
        std::vector<std::string> names = {"主播#1234"};
        for (int p = 1; p < 8; ++p) names.push_back(player_name(next_name++) + "#" + std::to_string(1000 + id));
        game.bind(1, id);
        game.bind(2, int64_t{1714579200} + int64_t{id} * 1800);
        game.bind(3, int64_t{1714579200} + int64_t{id} * 1800 + 900);
        game.bind(4, names[1]);
        game.bind(5, id % 2 ? "win" : "loss");
        game.exec();
        game.reset();
        for (int p = 0; p < 8; ++p) {
            player.bind(1, id);
            player.bind(2, names[p]);
            player.bind(3, p % 2);
            player.bind(4, p);
            player.exec();
            player.reset();
        }
    }
    transaction.commit();
}

// Where the program's first frames place things, as headless frames of the same
// store at the same scale place them (the window opens at 1000 x 660 points).
struct Layout {
    ItemNote history_button;
    ItemNote history_window;
    ItemNote language_combo;
    ItemNote language_entry;
    ItemNote edit_button;
    ItemNote observer_box;
};

// The main panel's height in points that shows every element of the list.
constexpr int kTallWindowPoints = 1700;

std::string title_of(const std::string& id) {
    std::string title = id;
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (i == 0 || title[i - 1] == '_') title[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[i])));
    }
    return title;
}

Layout layout_of(const std::string& db, const Options& options) {
    test::HeadlessGui gui(font_search_from_environment());
    gui.set_content_scale(options.scale);
    ImGui::GetIO().DisplaySize = ImVec2(1000 * options.scale, 660 * options.scale);
    GuiApp app = test::make_gui_app(db);
    // The program's game watch says that no client runs, on a line of its own.
    app.live->lock()->reader_status = "Warcraft III.exe is not running";
    gui.frames_for(app, 0.2);
    Layout layout;
    layout.language_combo = gui.find(lang_native_name(options.lang), "combo").value_or(ItemNote{});
    layout.history_button = gui.find(tr(options.lang, "history.open"), "button").value_or(ItemNote{});
    layout.observer_box = gui.find(tr(options.lang, "app.observer_mode"), "checkbox").value_or(ItemNote{});
    if (!options.edit.empty()) {
        // The window is made tall enough to show every element without scrolling.
        ImGui::GetIO().DisplaySize = ImVec2(1000 * options.scale, kTallWindowPoints * options.scale);
        gui.frames_for(app, 0.1);
        std::optional<ItemNote> title = gui.find(title_of(options.edit), "strong");
        for (const ItemNote& button : gui.find_all(tr(options.lang, "app.edit"), "button")) {
            if (title && button.min.y < title->max.y && button.max.y > title->min.y) layout.edit_button = button;
        }
    } else if (options.switch_to) {
        gui.click_item(app, layout.language_combo);
        layout.language_entry = gui.find(lang_native_name(*options.switch_to), "selectable").value_or(ItemNote{});
    } else {
        gui.click_item(app, layout.history_button);
        layout.history_window = gui.find(tr(options.lang, "history.open"), "window").value_or(ItemNote{});
    }
    return layout;
}

class Program {
public:
    Program(const std::string& path, const std::string& home) {
        std::vector<std::string> env;
        for (char** entry = environ; *entry; ++entry) {
            if (!std::string(*entry).starts_with("TARVO_HOME=")) env.push_back(*entry);
        }
        env.push_back("TARVO_HOME=" + home);
        std::vector<char*> envp;
        for (std::string& text : env) envp.push_back(text.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (home + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (home + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string program = path;
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

    // A line of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); 0 when unknown.
    long status_kb(const std::string& key) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
        }
        return 0;
    }

private:
    pid_t pid_ = 0;
};

// The probe's own connection: damage to every top-level window as it is
// created, and their mapping.
class Watch {
public:
    Watch() : display_(XOpenDisplay(nullptr)) {
        if (!display_ || !XDamageQueryExtension(display_, &damage_event_, &damage_error_)) {
            std::fprintf(stderr, "no X display with the DAMAGE extension\n");
            std::exit(2);
        }
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~Watch() { XCloseDisplay(display_); }

    // Takes the events that arrived, until `until`.
    void pump(Clock::time_point until) {
        do {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                const Clock::time_point now = Clock::now();
                if (event.type == CreateNotify) {
                    XDamageCreate(display_, event.xcreatewindow.window, XDamageReportRawRectangles);
                } else if (event.type == MapNotify) {
                    mapped_[event.xmap.window] = now;
                } else if (event.type == damage_event_ + XDamageNotify) {
                    auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
                    std::vector<Clock::time_point>& frames = frames_[damage->drawable];
                    // One swap may come as several rectangles.
                    if (frames.empty() || now - frames.back() > 4ms) frames.push_back(now);
                }
            }
            fd_set read;
            FD_ZERO(&read);
            FD_SET(ConnectionNumber(display_), &read);
            timeval wait{0, 1000};
            select(ConnectionNumber(display_) + 1, &read, nullptr, nullptr, &wait);
        } while (Clock::now() < until);
    }

    const std::vector<Clock::time_point>& frames(unsigned long window) { return frames_[window]; }
    std::optional<Clock::time_point> mapped(unsigned long window) const {
        auto found = mapped_.find(window);
        return found == mapped_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    Display* display_;
    int damage_event_ = 0, damage_error_ = 0;
    std::map<unsigned long, std::vector<Clock::time_point>> frames_;
    std::map<unsigned long, Clock::time_point> mapped_;
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Frame gaps between `from` and `to`: the median, the longest, how many are
// longer than 300 ms, and the share of the time in which a wheel step waited
// more than 100 ms for the frame that showed it.
void print_gaps(const char* what, const std::vector<Clock::time_point>& frames, const std::vector<Clock::time_point>& steps,
                Clock::time_point from, Clock::time_point to) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        if (frames[i - 1] >= from && frames[i] <= to) gaps.push_back(ms(frames[i] - frames[i - 1]));
    }
    // Each step's wait for the frame after it; a stall is the time from the
    // first step of a gap to the frame that ends it, counted once.
    std::vector<double> waits;
    double stalled = 0;
    std::optional<Clock::time_point> stalled_until;
    for (Clock::time_point step : steps) {
        auto next = std::upper_bound(frames.begin(), frames.end(), step);
        if (next == frames.end()) continue;
        double wait = ms(*next - step);
        waits.push_back(wait);
        if (wait > 100 && stalled_until != *next) {
            stalled += wait;
            stalled_until = *next;
        }
    }
    auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double longest = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    const long over_300 = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 300; });
    const double longest_wait = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
    std::printf("%s: %zu frames in %.1f s; gap median %.0f ms, longest %.0f ms, %ld longer than 300 ms\n", what,
                gaps.size() + 1, ms(to - from) / 1000, median(gaps), longest, over_300);
    if (!steps.empty()) {
        std::printf("%s: input to frame median %.0f ms, longest %.0f ms; waits over 100 ms: %.1f %% of the time\n",
                    what, median(waits), longest_wait, 100 * stalled / ms(to - from));
    }
}

int run(const Options& options) {
    test::TempDir home;
    const std::string db = home.file("tarvo.db");
    AppSettings stored;
    stored.language = options.lang;
    settings_save(stored, db);
    profile_save(db, "主播#1234");
    seed_history(db, 2000);
    const Layout layout = layout_of(db, options);

    test::XDisplay x;
    test::ScopedResources dpi(x, options.scale == 2 ? "Xft.dpi:\t192\n" : "");
    Watch watch;
    const Clock::time_point start = Clock::now();
    Program program(options.program, home.path());
    if (program.pid() <= 0) return 2;
    std::optional<unsigned long> window = x.wait_for_window("tarvo", 30s);
    if (!window) {
        std::fprintf(stderr, "no window\n");
        return 2;
    }
    long peak_rss = 0;
    auto pump_and_sample = [&](Clock::time_point until) {
        while (Clock::now() < until) {
            watch.pump(std::min(until, Clock::now() + 50ms));
            peak_rss = std::max(peak_rss, program.status_kb("VmRSS"));
        }
    };
    pump_and_sample(Clock::now() + 3s);
    const std::vector<Clock::time_point>& frames = watch.frames(*window);
    if (auto mapped = watch.mapped(*window)) {
        // Mapping damages the window too: a frame is one drawn a few ms later.
        auto first = std::lower_bound(frames.begin(), frames.end(), *mapped + 3ms);
        std::printf("start: window mapped %.0f ms after the start; its first frame %.0f ms after that\n",
                    ms(*mapped - start), first == frames.end() ? -1.0 : ms(*first - *mapped));
    }

    auto centre = [](const ItemNote& item) {
        return std::make_pair(static_cast<int>((item.min.x + item.max.x) / 2), static_cast<int>((item.min.y + item.max.y) / 2));
    };
    if (!options.edit.empty()) {
        x.resize(*window, static_cast<int>(1000 * options.scale), static_cast<int>(kTallWindowPoints * options.scale));
        pump_and_sample(Clock::now() + 1s);
        auto [ex, ey] = centre(layout.edit_button);
        std::printf("edit: the button of %s at %d, %d\n", options.edit.c_str(), ex, ey);
        x.click(*window, ex, ey);
        pump_and_sample(Clock::now() + 1s);
    } else if (options.hold) {
        auto hold = std::make_unique<test::StoreHold>(db, *options.hold);
        auto [ox, oy] = centre(layout.observer_box);
        const Clock::time_point click = Clock::now();
        x.click(*window, ox, oy);
        pump_and_sample(Clock::now() + 10s);
        print_gaps("held store", frames, {}, click, Clock::now());
        hold.reset();
        const Clock::time_point released = Clock::now();
        std::optional<Clock::time_point> landed;
        while (!landed && Clock::now() < released + 10s) {
            pump_and_sample(Clock::now() + 100ms);
            if (settings_load(db).observer_mode) landed = Clock::now();
        }
        print_gaps("released", frames, {}, released, Clock::now());
        if (landed) std::printf("store: the change landed %.0f ms after the release\n", ms(*landed - released));
        else std::printf("store: the change did not land within 10 s of the release\n");
    } else if (options.switch_to) {
        auto [fx, fy] = centre(layout.language_combo);
        x.click(*window, fx, fy);
        pump_and_sample(Clock::now() + 500ms);
        auto [ex, ey] = centre(layout.language_entry);
        const Clock::time_point click = Clock::now();
        x.click(*window, ex, ey);
        pump_and_sample(Clock::now() + 4s);
        print_gaps("switch", frames, {}, click, Clock::now());
    } else {
        auto [bx, by] = centre(layout.history_button);
        x.click(*window, bx, by);
        pump_and_sample(Clock::now() + 1500ms);
        auto [hx, hy] = centre(layout.history_window);
        x.point_at(*window, hx, hy);
        pump_and_sample(Clock::now() + 300ms);
        std::vector<Clock::time_point> steps;
        const Clock::time_point scroll = Clock::now();
        for (int i = 0; i < options.steps; ++i) {
            steps.push_back(Clock::now());
            x.wheel_down(*window, hx, hy);
            pump_and_sample(scroll + (i + 1) * 250ms);
        }
        print_gaps("scroll", frames, steps, scroll, Clock::now());
    }
    pump_and_sample(Clock::now() + 500ms);
    x.grab(*window).save_png(options.png);
    std::printf("memory: resident at most %.0f MB sampled, peak %.0f MB\n", peak_rss / 1024.0,
                program.status_kb("VmHWM") / 1024.0);
    return 0;
}

}  // namespace
}  // namespace tarvo

int main(int argc, char** argv) {
    std::optional<tarvo::Options> options = tarvo::parse(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: window_scroll_probe --program PATH --lang zh-Hans|ko|en|pl --scale 1|2 [--steps N] "
                     "[--switch-to LANG | --edit ELEMENT | --hold-store write|read] [--png FILE]\n");
        return 2;
    }
    return tarvo::run(*options);
}
