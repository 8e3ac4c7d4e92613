// Frames of the match history window over a seeded temporary store: the
// grid's cells, typing and clicking the filters, the page loads a frame runs,
// and closing and reopening the window.
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/civil_time.h"
#include "games/history_fixture.h"
#include "gui/history_cells.h"
#include "gui/translations/translations.h"
#include "settings/settings_store.h"
#include "support/gui_input.h"
#include "support/headless_gui.h"
#include "support/store_connections.h"

namespace tarvo {
namespace {

using test::HeadlessGui;
using test::SeedGame;

// Seconds since the epoch for 2024-05-01 at 00:00 UTC, which the grid draws as "2024-05-01
// 00:00:00".
const int64_t kMay1 = days_from_civil(2024, 5, 1) * 86400;
// The result colour for Unresolved rows.
const ImU32 kGrey = IM_COL32(160, 160, 160, 255);

// One grid row as drawn: seven texts and the result's colour.
struct DrawnRow {
    std::vector<std::string> cells;
    // Taken from the sixth cell, the Result column.
    ImU32 result_color = 0;
};

// Counts the opens of one file, as the store's connections make them.
class OpenCounter {
public:
    // Non-blocking, so take() returns once the queue is empty instead of waiting. Only IN_OPEN is
    // watched, and the file must exist when the watch is added.
    explicit OpenCounter(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK)) {
        inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenCounter() { close(fd_); }
    // Drains every queued event and counts the opens since the last take or since construction.
    int take() {
        int opens = 0;
        // Aligned for inotify_event because events are read in place out of the buffer.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                if (event->mask & IN_OPEN) ++opens;
                // Each event is its fixed header followed by len bytes of name, so this steps to
                // the next event.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return opens;
    }

private:
    int fd_;
};

class HistoryWindow : public ::testing::Test {
protected:
    // Saving the default settings creates the store file before any app is built from it.
    HistoryWindow() { settings_save(AppSettings{}, db_path); }

    // Each call opens a fresh history connection and returns the new game's id.
    int64_t seed(const SeedGame& game) { return test::seed_game(*test::history_connection(db_path), game); }
    void player(int64_t game, const std::string& name, int64_t team, int64_t color) {
        test::seed_player(*test::history_connection(db_path), game, name, 1, team, color);
    }

    // A click on the main panel's "Match history" button (the window, once
    // open, lies over it: it is closed first).
    void press_match_history() {
        // The app is built on the first press, so games seeded before it are in its first load.
        if (!built) {
            app = test::make_gui_app(db_path);
            built = true;
        }
        // An open window covers the button, so it is closed and a frame drawn before the click.
        // The click itself makes the app reload the page.
        app.history_open = false;
        gui.frame(app);
        ASSERT_TRUE(gui.click(app, "Match history", "button"));
        ASSERT_TRUE(app.history_open);
    }

    // The notes of the history window in the last frame.
    std::vector<ItemNote> window_notes() const {
        const std::vector<ItemNote>& notes = gui.notes();
        // Everything drawn from the first window note on. There is no window note when the window
        // is closed, and the result is then empty.
        auto at = std::find_if(notes.begin(), notes.end(), [](const ItemNote& n) { return n.kind == "window"; });
        return {at, notes.end()};
    }

    // The grid rows under the strong header row of the last frame.
    std::vector<DrawnRow> grid() const {
        std::vector<ItemNote> notes = window_notes();
        // "Where" is the last of the seven headers; the notes after it are the cells.
        auto at = std::find_if(notes.begin(), notes.end(),
                               [](const ItemNote& n) { return n.kind == "strong" && n.text == "Where"; });
        std::vector<DrawnRow> rows;
        if (at == notes.end()) return rows;
        for (++at; at != notes.end(); ++at) {
            // Cells are grouped by sevens, so 14 notes make two rows. No header, as with an empty
            // store, gives no rows.
            if (rows.empty() || rows.back().cells.size() == 7) rows.emplace_back();
            rows.back().cells.push_back(at->text);
            if (rows.back().cells.size() == 6) rows.back().result_color = at->color;
        }
        return rows;
    }

    std::vector<std::string> column(std::size_t index) const {
        std::vector<std::string> out;
        // vector::at throws if a row is shorter than the index. For example, column(4) is
        // Opponents.
        for (const DrawnRow& row : grid()) out.push_back(row.cells.at(index));
        return out;
    }

    // Clicks a field of the window and types into it: the frame with the keys
    // loads the page after drawing, the frame after draws its rows.
    void type_into(const ItemNote& field, const char* text) {
        // The click focuses the field, and the queued characters go into the next frame.
        gui.click_item(app, field);
        ImGui::GetIO().AddInputCharactersUTF8(text);
        gui.frame(app);
        gui.frame(app);
    }
    // An input note's text is its hint while empty and its content once typed, which is why a
    // field can be found as "beta" after typing.
    ItemNote field(std::string_view visible, std::size_t nth = 0) const {
        std::vector<ItemNote> fields;
        for (const ItemNote& note : window_notes()) {
            if (note.kind == "input" && note.text == visible) fields.push_back(note);
        }
        // On a missing field the failure is recorded and an empty note is returned, so the test
        // continues.
        EXPECT_LT(nth, fields.size()) << visible;
        return nth < fields.size() ? fields[nth] : ItemNote{};
    }

    // Press and release over a window item, a frame each, and nothing after.
    void press_and_release(const ItemNote& item) {
        ImGuiIO& io = ImGui::GetIO();
        // Press at the item's centre in one frame and release in the next, with no frame after, so
        // the test can check state right after the release.
        io.MousePos = ImVec2((item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2);
        io.MouseDown[0] = true;
        gui.frame(app);
        io.MouseDown[0] = false;
        gui.frame(app);
    }

    test::TempDir home;
    std::string db_path = home.file("tarvo.db");
    GuiApp app;
    // Set once make_gui_app has run, so later presses reuse the same app.
    bool built = false;
    HeadlessGui gui;
};

TEST_F(HistoryWindow, AnEmptyStoreShowsTheEmptyTextAndNoGrid) {
    press_match_history();
    std::vector<ItemNote> notes = window_notes();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].text, "Match history");
    EXPECT_TRUE(gui.find("Nothing recorded for these filters."));
    EXPECT_FALSE(gui.find("Date", "strong"));
    // Both filter rows are there, with their hints.
    EXPECT_EQ(gui.find_all("YYYY-MM-DD", "input").size(), 2u);
    EXPECT_TRUE(gui.find("any part of a battle tag, either side", "input"));
    for (const char* radio : {"All", "W3Champions", "Battle.net"}) EXPECT_TRUE(gui.find(radio, "radio")) << radio;
}

// A failure is not an empty result: where the store cannot be read, one weak
// line gives the reason in place of the empty text, until a load reads again.
TEST_F(HistoryWindow, AStoreThatCannotBeReadSaysWhyInPlaceOfTheEmptyText) {
    press_match_history();
    ASSERT_TRUE(gui.find("Nothing recorded for these filters."));
    struct Case {
        const char* name;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"not a database", std::string(4096, 'x'), "cannot read the match history: file is not a database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is overwritten with 4096 bytes that are not a database.
        std::ofstream(db_path, std::ios::binary | std::ios::trunc) << c.bytes;
        // Captures the error output so it does not clutter the run; the text is discarded.
        testing::internal::CaptureStderr();
        press_match_history();
        testing::internal::GetCapturedStderr();
        std::optional<ItemNote> line = gui.find(c.line, "text");
        ASSERT_TRUE(line);
        // The reason is drawn in the disabled text colour, in the empty text's place.
        EXPECT_EQ(line->color, ImGui::GetColorU32(ImGuiCol_TextDisabled));
        EXPECT_FALSE(gui.find("Nothing recorded for these filters."));
    }
    // An empty file is an empty store, as a missing one is.
    for (bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "no file" : "an empty file");
        if (removed) std::filesystem::remove(db_path);
        else std::ofstream(db_path, std::ios::binary | std::ios::trunc);
        press_match_history();
        EXPECT_TRUE(gui.find("Nothing recorded for these filters."));
        // The failure is cleared along with the reload.
        EXPECT_EQ(app.history.failure, "");
    }
}

TEST_F(HistoryWindow, CellsOfEachKindOfRow) {
    // Seeded oldest first: the grid lists them the other way round.
    seed({.started_at = kMay1, .my_tag = "Me#1", .opponent = "Foe#2", .mode = "1v1"});
    seed({.started_at = kMay1 + 100, .ended_at = kMay1 + 3700, .result = "win", .realm = "w3champions"});
    seed({.started_at = kMay1 + 200, .ended_at = kMay1 + 954, .result = "loss", .realm = "battlenet"});
    seed({.started_at = kMay1 + 300, .ended_at = kMay1 + 295, .result = "draw", .realm = "unknown"});
    seed({.started_at = kMay1 + 400, .ended_at = kMay1 + 400, .result = "unknown", .realm = "W3Champions"});
    seed({.started_at = kMay1 + 500, .ended_at = kMay1 + 560, .result = "WIN"});
    // my_tag is not in this lineup, so every player is listed on your side, the empty name
    // included, and Opponents shows "—".
    int64_t nobody = seed({.started_at = kMay1 + 600, .ended_at = kMay1 + 660, .my_tag = "Me#1", .mode = "2v2"});
    player(nobody, "Ally#3", 0, 0);
    player(nobody, "", 0, 1);
    player(nobody, "Zed#4", 1, 2);
    // "ME#1" finds "me#1" without regard to case. The empty name on that team reads "Computer",
    // and teams 1 and 2 are both opponents.
    int64_t found = seed({.started_at = kMay1 + 700, .ended_at = kMay1 + 760, .my_tag = "ME#1", .mode = "2v2"});
    player(found, "Zed#4", 1, 0);
    player(found, "me#1", 0, 1);
    player(found, "", 0, 2);
    player(found, "Other#5", 2, 3);
    // Format-like text and the "##" in it are drawn literally, and an empty opponent reads "—".
    seed({.started_at = kMay1 + 800, .ended_at = kMay1 + 860, .my_tag = "%s%n##x", .opponent = "",
          .mode = "%d##m"});

    press_match_history();
    std::vector<std::vector<std::string>> expected = {
        {"2024-05-01 00:13:20", "1:00", "%d##m", "%s%n##x", "—", "Unresolved", "Battle.net"},
        {"2024-05-01 00:11:40", "1:00", "2v2", "me#1, Computer", "Zed#4, Other#5", "Unresolved", "Battle.net"},
        {"2024-05-01 00:10:00", "1:00", "2v2", "Ally#3, , Zed#4", "—", "Unresolved", "Battle.net"},
        {"2024-05-01 00:08:20", "1:00", "1v1", "Me#1", "Foe#2", "Unresolved", "Battle.net"},
        {"2024-05-01 00:06:40", "0:00", "1v1", "Me#1", "Foe#2", "Unresolved", "Battle.net"},
        {"2024-05-01 00:05:00", "0:00", "1v1", "Me#1", "Foe#2", "Draw", "Battle.net"},
        {"2024-05-01 00:03:20", "12:34", "1v1", "Me#1", "Foe#2", "Loss", "Battle.net"},
        {"2024-05-01 00:01:40", "60:00", "1v1", "Me#1", "Foe#2", "Win", "W3Champions"},
        {"2024-05-01 00:00:00", "in progress", "1v1", "Me#1", "Foe#2", "Unresolved", "Battle.net"},
    };
    std::vector<DrawnRow> rows = grid();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].cells, expected[i]) << "row " << i;
    EXPECT_EQ(rows[0].result_color, kGrey);
    EXPECT_EQ(rows[5].result_color, IM_COL32(230, 200, 120, 255));
    EXPECT_EQ(rows[6].result_color, IM_COL32(240, 120, 120, 255));
    EXPECT_EQ(rows[7].result_color, IM_COL32(120, 220, 130, 255));
    EXPECT_EQ(rows[8].result_color, kGrey);

    // Strong notes in the window are exactly the seven headers, in this order.
    std::vector<std::string> headers;
    for (const ItemNote& note : window_notes()) {
        if (note.kind == "strong") headers.push_back(note.text);
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"Date", "Length", "Mode", "Your team", "Opponents", "Result", "Where"}));
}

TEST(HistoryCells, LengthOfAnyStoredPair) {
    struct Case {
        int64_t started;
        std::optional<int64_t> ended;
        const char* text;
    } cases[] = {
        {0, std::nullopt, "in progress"},
        {100, 100, "0:00"},
        {100, 159, "0:59"},
        {100, 160, "1:00"},
        {0, 4500, "75:00"},
        {100, 95, "0:00"},  // ended before it started: the clock was set back
        {INT64_MAX, INT64_MIN, "0:00"},
        {INT64_MIN, INT64_MAX, "153722867280912930:07"},  // saturated
    };
    for (const Case& c : cases) {
        GameRow row;
        row.started_at = c.started;
        row.ended_at = c.ended;
        EXPECT_EQ(history_length_text(Lang::en, row), c.text) << c.started;
    }
}

TEST(HistoryCells, AnEmptyLineupReadsLikeNone) {
    GameRow row;
    row.id = 7;
    row.my_tag = "Me#1";
    row.opponent = "Foe#2";
    // An empty lineup for game 7 falls back to the row's own my_tag and opponent.
    Lineups lineups{{7, {}}};
    HistorySides sides = history_row_sides_text(Lang::en, lineups, row);
    EXPECT_EQ(sides.mine, "Me#1");
    EXPECT_EQ(sides.others, "Foe#2");
    // A non-empty lineup replaces them: the empty name reads as the translated computer, and with
    // no other team the opponents are an empty string rather than "—".
    lineups[7] = {GamePlayerRow{.name = "", .team = 1}, GamePlayerRow{.name = "me#1", .team = 1}};
    sides = history_row_sides_text(Lang::pl, lineups, row);
    EXPECT_EQ(sides.mine, std::string(tr(Lang::pl, "ov.computer")) + ", me#1");
    EXPECT_EQ(sides.others, "");
}

class HistoryDays : public HistoryWindow {
protected:
    HistoryDays() {
        // One second before May 1, its first second, its last second, and the first second of May
        // 2.
        for (int64_t start : {kMay1 - 1, kMay1, kMay1 + 86399, kMay1 + 86400}) seed({.started_at = start});
        press_match_history();
    }
};

TEST_F(HistoryDays, FromAndToTheSameDayListThatUtcDay) {
    type_into(field("YYYY-MM-DD", 0), "2024-05-01");
    type_into(field("YYYY-MM-DD", 0), "2024-05-01");  // the second hint is now the To field
    EXPECT_EQ(app.history.from_text, "2024-05-01");
    EXPECT_EQ(app.history.to_text, "2024-05-01");
    // The To day includes its last second, and the edges on either side are left out.
    EXPECT_EQ(column(0), (std::vector<std::string>{"2024-05-01 23:59:59", "2024-05-01 00:00:00"}));
}

TEST_F(HistoryDays, AFromThatIsNoDateGivesNoBound) {
    type_into(field("YYYY-MM-DD", 0), "May 1");
    EXPECT_EQ(app.history.from_text, "May 1");
    // Text that does not parse sets no bound, so all four rows stay, and the field keeps the text
    // as typed.
    EXPECT_EQ(grid().size(), 4u);
    EXPECT_TRUE(field("May 1").max.x > 0);
}

TEST_F(HistoryWindow, PlatformRadioButtonsAndClearFilters) {
    seed({.started_at = kMay1, .opponent = "Bnet#1", .realm = "battlenet"});
    seed({.started_at = kMay1 + 1, .opponent = "Unknown#1", .realm = "unknown"});
    seed({.started_at = kMay1 + 2, .opponent = "None#1"});
    seed({.started_at = kMay1 + 3, .opponent = "Ladder#1", .realm = "w3champions"});
    press_match_history();
    EXPECT_EQ(grid().size(), 4u);

    press_and_release(*gui.find("Battle.net", "radio"));
    // Battle.net is filter value 1.
    EXPECT_EQ(app.history.filter.realm, 1);
    gui.frame(app);
    // The Battle.net filter also takes the unknown realm and a row with no realm, newest first.
    EXPECT_EQ(column(4), (std::vector<std::string>{"None#1", "Unknown#1", "Bnet#1"}));
    press_and_release(*gui.find("W3Champions", "radio"));
    gui.frame(app);
    EXPECT_EQ(column(4), (std::vector<std::string>{"Ladder#1"}));

    // Texts that find nothing, then clear: the rows are back in the same frame.
    type_into(field("any part of a battle tag, either side"), "zzz");
    // Once the first date field holds text, the To field is the only one still showing the hint,
    // so index 0 finds it.
    type_into(field("YYYY-MM-DD", 0), "2030-01-01");
    type_into(field("YYYY-MM-DD", 0), "2030-01-02");
    ASSERT_TRUE(gui.find("Nothing recorded for these filters."));
    press_and_release(*gui.find("Clear filters", "button"));
    EXPECT_EQ(app.history.player_text, "");
    EXPECT_EQ(app.history.from_text, "");
    EXPECT_EQ(app.history.to_text, "");
    EXPECT_EQ(app.history.filter.realm, kRealmFilterAny);
    // The rows are reloaded in the release frame itself; the next frame draws them.
    EXPECT_EQ(app.history.rows.size(), 4u);
    gui.frame(app);
    EXPECT_EQ(grid().size(), 4u);
    EXPECT_EQ(gui.find_all("YYYY-MM-DD", "input").size(), 2u);
}

TEST_F(HistoryWindow, AKeystrokeFrameLoadsOnePageAndAnUntouchedFrameNone) {
    seed({.started_at = kMay1, .opponent = "Alpha#1"});
    seed({.started_at = kMay1 + 1, .opponent = "Beta#1"});
    press_match_history();
    ItemNote player_field = field("any part of a battle tag, either side");
    // The field is focused before the counter starts, so the click's frames are not counted.
    gui.click_item(app, player_field);

    OpenCounter opens(db_path);
    // A copy of the view loaded directly gives the number of opens that one page load makes.
    HistoryView reference = app.history;
    history_page(reference);
    int per_page = opens.take();
    ASSERT_GT(per_page, 0);

    // Idle frames open the store zero times.
    for (int i = 0; i < 3; ++i) gui.frame(app);
    EXPECT_EQ(opens.take(), 0);
    ImGui::GetIO().AddInputCharactersUTF8("alp");
    // The frame carrying the keys loads exactly one page, and "alp" finds "Alpha#1" regardless of
    // case.
    gui.frame(app);
    EXPECT_EQ(opens.take(), per_page);
    EXPECT_EQ(app.history.player_text, "alp");
    EXPECT_EQ(app.history.rows.size(), 1u);
    // The following frame only draws the loaded rows.
    gui.frame(app);
    EXPECT_EQ(opens.take(), 0);
    EXPECT_EQ(column(4), std::vector<std::string>{"Alpha#1"});
}

TEST_F(HistoryWindow, CloseButtonClosesAndTheButtonReopensWithTheLastFilters) {
    seed({.started_at = kMay1, .opponent = "Alpha#1"});
    seed({.started_at = kMay1 + 1, .opponent = "Beta#1"});
    press_match_history();
    type_into(field("any part of a battle tag, either side"), "beta");
    ASSERT_EQ(grid().size(), 1u);

    // The close button sits at the right end of the title bar.
    gui.click_item(app, test::close_button_of(window_notes().at(0)));
    // Closing the window hides it at once; no window note is drawn.
    EXPECT_FALSE(app.history_open);
    EXPECT_TRUE(window_notes().empty());

    // Recorded while closed: the button's reload shows it with the old filter.
    seed({.started_at = kMay1 + 2, .opponent = "Beta#2"});
    press_match_history();
    // The field shows "beta" again, so the filter text outlived the close.
    EXPECT_EQ(field("beta").kind, "input");
    EXPECT_EQ(column(4), (std::vector<std::string>{"Beta#2", "Beta#1"}));
}

TEST_F(HistoryWindow, AnotherLanguageRetitlesTheSameWindow) {
    press_match_history();
    // Moved by its title bar first: a new window would start at the default place.
    ItemNote start = window_notes().at(0);
    ImGuiIO& io = ImGui::GetIO();
    // The point is on the title bar, 3 pixels below the middle of its text line.
    io.MousePos = ImVec2(start.min.x + 200, start.min.y + start.font_size / 2 + 3);
    io.MouseDown[0] = true;
    gui.frame(app);
    // The drag goes over several frames; only the x move of 120 is asserted.
    io.MousePos.x += 120;
    io.MousePos.y += 40;
    gui.frame(app);
    gui.frame(app);
    io.MouseDown[0] = false;
    gui.frame(app);
    ItemNote english = window_notes().at(0);
    ASSERT_EQ(english.min.x, start.min.x + 120);
    app.app_settings->lock()->language = Lang::pl;
    gui.frame(app);
    gui.frame(app);
    std::vector<ItemNote> windows;
    for (const ItemNote& note : gui.notes()) {
        if (note.kind == "window") windows.push_back(note);
    }
    // A single window note after the language change shows the same window was retitled, not
    // opened a second time.
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].text, tr(Lang::pl, "history.open"));
    // The new title keeps the moved position rather than going back to the default place.
    EXPECT_EQ(windows[0].min.x, english.min.x);
    EXPECT_EQ(windows[0].max.y, english.max.y);
    EXPECT_TRUE(gui.find(tr(Lang::pl, "history.empty")));
}

TEST_F(HistoryWindow, OnlyTheRowsInSightAreLaidOut) {
    {
        auto db = test::history_connection(db_path);
        // All 500 inserts share one transaction on one connection.
        SQLite::Transaction transaction(*db);
        for (int i = 0; i < 500; ++i) test::seed_game(*db, {.started_at = kMay1 + i});
        transaction.commit();
    }
    press_match_history();
    // Every row is loaded, but only those in sight are laid out as notes.
    ASSERT_EQ(app.history.rows.size(), 500u);
    std::size_t drawn = grid().size();
    EXPECT_GT(drawn, 5u);
    EXPECT_LT(drawn, 40u);
}

}  // namespace
}  // namespace tarvo
