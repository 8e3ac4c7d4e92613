// Frames of the main panel over a seeded LiveState: the live match block, the
// player lines and "this is me", the tag status, the update feed rows, the
// observer-mode row and what reaches the store.
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gui/players_ui.h"
#include "settings/database.h"
#include "settings/settings_store.h"
#include "support/headless_gui.h"
#include "support/temp_dir.h"
#include "support/store_connections.h"

namespace tarvo {
namespace {

using test::HeadlessGui;

// Builds a slot as read from game memory; every player gets slot_state 2, and team 0 is drawn as
// "team 1". In these tests race 1 reads Human, 2 Orc, 3 Undead and 4 Night Elf.
MemPlayer player(std::string name, std::uint32_t race, std::uint32_t team, std::uint32_t color, bool ai = false) {
    MemPlayer p;
    p.name = std::move(name);
    p.race = race;
    p.team = team;
    p.color = color;
    p.slot_state = 2;
    p.is_ai = ai;
    return p;
}

// Default settings are saved before the app is built, so the app opens a store that already has a
// settings record; app is default-constructed first and assigned in the body.
class MainPanel : public ::testing::Test {
protected:
    MainPanel() {
        settings_save(AppSettings{}, db);
        app = test::make_gui_app(db);
    }

    // The texts of the last frame that start with `prefix`.
    std::vector<std::string> lines(std::string_view prefix) const {
        // An empty kind gives every text of the last frame, whatever widget drew it.
        std::vector<std::string> out;
        for (const std::string& text : gui.texts("")) {
            if (text.starts_with(prefix)) out.push_back(text);
        }
        return out;
    }

    // Seeds the memory snapshot under the live lock, which is held only until the function
    // returns; the clock is left unset unless given.
    void memory_match(std::vector<MemPlayer> players, std::optional<std::uint32_t> clock_ms = std::nullopt) {
        auto state = app.live->lock();
        state->game_snapshot.players = std::move(players);
        state->game_snapshot.in_game = true;
        state->game_snapshot.clock_ms = clock_ms;
    }

    test::TempDir home;
    std::string db = home.file("tarvo.db");
    GuiApp app;
    HeadlessGui gui;
};

// With nothing in game there is one status line with source "none" and no map, player, probability
// or "this is me" rows.
TEST_F(MainPanel, NoGameShowsOneLineAndNoPlayers) {
    gui.frame(app);
    EXPECT_EQ(lines("In game"), std::vector<std::string>{"In game: false   (source: none)"});
    EXPECT_TRUE(lines("Map").empty());
    EXPECT_TRUE(lines("   •").empty());
    EXPECT_TRUE(lines("Win probability").empty());
    EXPECT_TRUE(gui.find_all("this is me").empty());
}

// The reader status sits right under the "In game" line and the map line follows it; two players
// give "1v1", the AI player gets the "AI" suffix, and the empty map name leaves "Map:" blank.
TEST_F(MainPanel, MemoryMatchLinesWithModeClockComputerAndStatus) {
    memory_match({player("Grubby#1278", 2, 0, 0), player("Computer", 3, 1, 1, true)}, 90000);
    app.live->lock()->reader_status = "match detected: 2 players";
    gui.frame(app);
    std::vector<std::string> texts = gui.texts("");
    auto at = std::find(texts.begin(), texts.end(), "In game: true   (source: game memory)");
    ASSERT_NE(at, texts.end());
    ASSERT_LT(at + 2, texts.end());
    EXPECT_EQ(at[1], "match detected: 2 players");
    EXPECT_EQ(at[2], "Map:    Mode: 1v1   Clock: 90000ms   Players: 2");
    EXPECT_EQ(lines("   •"), (std::vector<std::string>{"   • [team 1] Grubby#1278  (Orc)",
                                                        "   • [team 2] Computer  (Undead)  AI"}));
}

// An in-game observer snapshot with slots supplies the source, the map name and the rows, while
// the mode still reads 1v1 from memory. Its clock of 0 gives way to the memory clock of 75000 ms;
// a nonzero 61000 ms is shown as it is.
TEST_F(MainPanel, ObserverSlotsGiveTheRowsAndItsClockUnlessZero) {
    memory_match({player("Grubby#1278", 2, 0, 0), player("Moon#1", 4, 1, 1)}, 75000);
    {
        auto state = app.live->lock();
        state->shm_snapshot.in_game = true;
        state->shm_snapshot.map_name = "(2)Echo Isles";
        state->shm_snapshot.clock_ms = 0;
        state->shm_snapshot.slots = {{"Sok#5", 1, 3}, {"Happy#2", 3, 3}, {"Lyn#9", 2, 3}};
    }
    gui.frame(app);
    EXPECT_EQ(lines("In game"), std::vector<std::string>{"In game: true   (source: observer API)"});
    EXPECT_EQ(lines("Map"), std::vector<std::string>{"Map: (2)Echo Isles   Mode: 1v1   Clock: 75000ms   Players: 3"});
    EXPECT_EQ(lines("   •"), (std::vector<std::string>{"   • [team 1] Sok#5  (Human)", "   • [team 1] Happy#2  (Undead)",
                                                        "   • [team 1] Lyn#9  (Orc)"}));

    app.live->lock()->shm_snapshot.clock_ms = 61000;
    gui.frame(app);
    EXPECT_EQ(lines("Map"), std::vector<std::string>{"Map: (2)Echo Isles   Mode: 1v1   Clock: 61000ms   Players: 3"});
}

// An in-game observer snapshot with no slots is not used as a source, and with no memory match the
// line reads source "none" with 0 ms and 0 players; once memory has a match, it becomes the
// source.
TEST_F(MainPanel, ObserverInGameWithoutSlotsFallsBackToMemory) {
    app.live->lock()->shm_snapshot.in_game = true;
    gui.frame(app);
    EXPECT_EQ(lines("In game"), std::vector<std::string>{"In game: true   (source: none)"});
    EXPECT_EQ(lines("Map"), std::vector<std::string>{"Map:    Mode:    Clock: 0ms   Players: 0"});

    memory_match({player("Grubby#1278", 2, 0, 0), player("Moon#1", 4, 1, 1)}, 12000);
    gui.frame(app);
    EXPECT_EQ(lines("In game"), std::vector<std::string>{"In game: true   (source: game memory)"});
    EXPECT_EQ(lines("   •").size(), 2u);
    EXPECT_EQ(lines("Map"), std::vector<std::string>{"Map:    Mode: 1v1   Clock: 12000ms   Players: 2"});
}

// Two sides of 1800 MMR each read 50.0%; the tag is typed in lower case and still matches
// Grubby#1278.
TEST_F(MainPanel, EqualRatingsReadFiftyPercent) {
    memory_match({player("Grubby#1278", 2, 0, 0), player("Moon#1", 4, 1, 1)});
    {
        auto state = app.live->lock();
        Match match;
        match.teams.resize(2);
        MatchPlayer a, b;
        a.battleTag = "Grubby#1278";
        a.currentMmr = 1800;
        b.battleTag = "Moon#1";
        b.currentMmr = 1800;
        match.teams[0].players = {a};
        match.teams[1].players = {b};
        state->ongoing_match = match;
    }
    app.tag_text = "grubby#1278";
    gui.frame(app);
    EXPECT_EQ(lines("Win probability"), std::vector<std::string>{"Win probability: 50.0%"});
}

// A tag that matches no slot shows the hint once, and each row gets its own button. Clicking the
// second sets the tag and stores it, that row loses its button and is drawn strong, and the status
// line confirms the match.
TEST_F(MainPanel, ThisIsMeOnTheSecondPlayerSetsAndSavesTheTag) {
    memory_match({player("Grubby#1278", 2, 0, 0), player("Moon#1", 4, 1, 1)});
    app.tag_text = "someone else";
    gui.frame(app);
    EXPECT_EQ(gui.find_all("This tag matches no slot in the current match — use \"this is me\" next to your player.").size(),
              1u);
    std::vector<ItemNote> buttons = gui.find_all("this is me", "button");
    ASSERT_EQ(buttons.size(), 2u);
    gui.click_item(app, buttons[1]);

    EXPECT_EQ(app.tag_text, "Moon#1");
    EXPECT_EQ(profile_load(db), "Moon#1");
    EXPECT_EQ(gui.find_all("this is me", "button").size(), 1u);
    std::optional<ItemNote> own = gui.find("   • [team 2] Moon#1  (Night Elf)");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->kind, "strong");
    EXPECT_EQ(gui.find("   • [team 1] Grubby#1278  (Orc)")->kind, "text");
    EXPECT_TRUE(gui.find("✔ Moon#1 matches a slot in this match"));
}

// The names hold printf conversions and ImGui's "##" id marker, yet each row shows the name
// verbatim.
TEST_F(MainPanel, NamesFromMemoryAreDrawnAsTheyAre) {
    memory_match({player("%s%n##x", 1, 0, 0), player("%s%n##x", 2, 1, 1)});
    gui.frame(app);
    EXPECT_EQ(lines("   •"), (std::vector<std::string>{"   • [team 1] %s%n##x  (Human)", "   • [team 2] %s%n##x  (Orc)"}));
    // Two rows of one name keep two buttons apart.
    std::vector<ItemNote> buttons = gui.find_all("this is me", "button");
    ASSERT_EQ(buttons.size(), 2u);
    gui.click_item(app, buttons[1]);
    EXPECT_EQ(app.tag_text, "%s%n##x");
}

// Matching trims the tag and folds letter case: a longer number does not match, and an empty or
// blank tag shows the help text instead. The status line echoes the trimmed tag in the case it was
// typed.
TEST(TagStatus, MatchRuleAndStatusLine) {
    PlayerRow row;
    row.name = "Name#1234";
    struct Case {
        const char* tag;
        bool is_user;
        const char* status;  // with the row in the match
    } cases[] = {
        {"Name#1234", true, "✔ Name#1234 matches a slot in this match"},
        {" Name#1234 ", true, "✔ Name#1234 matches a slot in this match"},
        {"name#1234", true, "✔ name#1234 matches a slot in this match"},
        {"Name#12345", false, "This tag matches no slot in the current match — use \"this is me\" next to your player."},
        {"", false, "The name on your slot in game, e.g. Name#1234 — used for MMR and to tell which side is yours."},
        {" \t", false, "The name on your slot in game, e.g. Name#1234 — used for MMR and to tell which side is yours."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_user_row(row, c.tag), c.is_user) << c.tag;
        EXPECT_EQ(tag_status_text(Lang::en, c.tag, c.is_user), c.status) << c.tag;
    }
    // Only ASCII letters are folded, so É and é differ, while "ÉMILE#7" matches because É is the
    // same byte sequence and MILE folds to mile.
    row.name = "Émile#7";
    EXPECT_FALSE(is_user_row(row, "émile#7"));  // only ASCII letters fold
    EXPECT_TRUE(is_user_row(row, "ÉMILE#7"));   // the same É, ASCII letters folded
    // Any non-empty tag that is not the user's row gets the no-match text.
    EXPECT_EQ(tag_status_text(Lang::en, "Name#1", false),
              "This tag matches no slot in the current match — use \"this is me\" next to your player.");
}

// An empty tag shows the help line.
TEST_F(MainPanel, TypingTheTagSavesItAsTyped) {
    app.tag_text = "";
    gui.frame(app);
    EXPECT_TRUE(gui.find("The name on your slot in game, e.g. Name#1234 — used for MMR and to tell which side is yours."));
    // Focus the field, then type.
    std::optional<ItemNote> label = gui.find("W3Champions tag:");
    ASSERT_TRUE(label);
    // The input box is located from its label: a 10 px wide click target 40 px past the label's
    // right edge.
    ItemNote field = *label;
    field.min.x = field.max.x + 40;
    field.max.x = field.min.x + 10;
    gui.click_item(app, field);
    ImGui::GetIO().AddInputCharactersUTF8(" Ab#1 ");
    gui.frame(app);
    // Each keystroke is saved to the profile untrimmed; the live copy, checked after one more
    // frame, is trimmed.
    EXPECT_EQ(app.tag_text, " Ab#1 ");
    EXPECT_EQ(profile_load(db), " Ab#1 ");
    gui.frame(app);
    EXPECT_EQ(app.live->lock()->battle_tag, "Ab#1");
}

// Five frames with no edits leave the file's modification time unchanged to the nanosecond, so an
// idle frame writes nothing.
TEST_F(MainPanel, ObserverModeRowSavesAndAFrameWithoutEditsWritesNothing) {
    gui.frame(app);
    struct stat before {};
    ASSERT_EQ(stat(db.c_str(), &before), 0);
    for (int i = 0; i < 5; ++i) gui.frame(app);
    struct stat after {};
    ASSERT_EQ(stat(db.c_str(), &after), 0);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);

    // The checkbox updates both the shared settings record and the store.
    ASSERT_TRUE(gui.click(app, "Observing or watching replays", "checkbox"));
    EXPECT_TRUE(app.app_settings->lock()->observer_mode);
    EXPECT_TRUE(settings_load(db).observer_mode);
}

// Another connection holds the store's write lock, so the row's save waits:
// meanwhile the record can be locked (an overlay request does so on every
// poll) and already shows the change, and the save lands once the store is
// free. A save made under the settings lock would keep it for the store's
// whole 5 s busy timeout and then fail.
TEST_F(MainPanel, ASaveWaitingForTheStoreLeavesTheSettingsUnlocked) {
    // One frame first, so the checkbox exists for the click.
    gui.frame(app);
    auto writer = test::store_connection(db);
    ASSERT_TRUE(writer);
    // BEGIN IMMEDIATE takes the store's write lock, so the row's save has to wait.
    writer->exec("BEGIN IMMEDIATE");
    std::atomic<bool> frames_done{false};
    // The click runs on its own thread because it blocks until the store is free.
    std::thread window([&] {
        gui.click(app, "Observing or watching replays", "checkbox");
        frames_done = true;
    });
    while (!app.app_settings->lock()->observer_mode) std::this_thread::yield();
    EXPECT_FALSE(frames_done) << "the save did not wait for the store";
    // Releasing the write lock lets the waiting save finish and the thread end.
    writer->exec("COMMIT");
    window.join();
    EXPECT_TRUE(settings_load(db).observer_mode);
}

// name labels failures; changelog says whether a "Changelog" header is expected.
struct FeedCase {
    const char* name;
    MetaFeed feed;
    std::vector<std::string> items;  // of the feed section: kind, ": ", text
    bool changelog;
};

TEST_F(MainPanel, UpdateFeedRows) {
    // latest_031 announces 0.3.1 with two entries, the older of them without items. links has
    // three links: the second has an empty address, and the third uses an upper-case scheme.
    Changelog latest_031{"0.3.1", {{"0.3.1", "2025-02-10", {"Faster overlay", "Fixes"}}, {"0.3.0", "2025-01-31", {}}}};
    Info links{"", {{"Site", "https://tarvo.example/"}, {"Empty", ""}, {"Docs", "HTTP://docs.example/x"}}};
    // The app's version is 0.3.0, so only a newer latest version adds the update notice. The
    // Changelog header needs at least one entry, a blank banner is hidden, a banner is trimmed and
    // drawn strong, a link without an address is dropped, and addresses that are not http(s) are
    // shown as plain text.
    FeedCase cases[] = {
        {"no feed", {}, {"text: Version 0.3.0"}, false},
        {"latest 0.3.0", {std::nullopt, Changelog{"0.3.0", {{"0.3.0", "d", {}}}}}, {"text: Version 0.3.0"}, true},
        {"latest 0.2.9", {std::nullopt, Changelog{"0.2.9", {{"0.2.9", "d", {}}}}}, {"text: Version 0.3.0"}, true},
        {"latest 0.3.1", {std::nullopt, latest_031}, {"text: Version 0.3.0", "text: Update available: 0.3.1"}, true},
        {"empty entries", {std::nullopt, Changelog{"0.3.1", {}}},
         {"text: Version 0.3.0", "text: Update available: 0.3.1"}, false},
        {"blank banner", {Info{" \n ", {}}, std::nullopt}, {"text: Version 0.3.0"}, false},
        {"banner", {Info{" Season 3 is here ", {}}, std::nullopt}, {"strong: Season 3 is here", "text: Version 0.3.0"},
         false},
        {"three links, the second without address", {links, std::nullopt},
         {"text: Version 0.3.0", "link: Site", "link: Docs"}, false},
        {"not web addresses", {Info{"", {{"Run", "javascript:alert(1)"}, {"Local", "file:///etc/passwd"}}}, std::nullopt},
         {"text: Version 0.3.0", "text: Run", "text: Local"}, false},
    };
    // The same app runs every case; each frame replaces the feed.
    for (const FeedCase& c : cases) {
        app.live->lock()->update_feed = c.feed;
        gui.frame(app);
        // The feed section lies between the tag status line and the elements title.
        const std::vector<ItemNote>& notes = gui.notes();
        auto start = std::find_if(notes.begin(), notes.end(), [](const ItemNote& n) { return n.text.starts_with("The name on"); });
        auto end = std::find_if(notes.begin(), notes.end(),
                                [](const ItemNote& n) { return n.text.starts_with("Overlay elements"); });
        // Both anchors must exist and in this order, or the slice between them means nothing.
        ASSERT_TRUE(start < end && end != notes.end()) << c.name;
        std::vector<std::string> items;
        for (auto note = start + 1; note != end; ++note) {
            // Headers are left out here; the Changelog header is checked on its own below.
            if (note->kind != "header") items.push_back(note->kind + ": " + note->text);
        }
        EXPECT_EQ(items, c.items) << c.name;
        EXPECT_EQ(gui.find("Changelog", "header").has_value(), c.changelog) << c.name;
    }
    // Accent banner and notice.
    app.live->lock()->update_feed = {Info{"Hi", {}}, latest_031};
    gui.frame(app);
    // The banner and the update notice use the accent colour, and the version line's colour
    // differs from the banner's.
    EXPECT_EQ(gui.find("Hi")->color, kAccentColor);
    EXPECT_EQ(gui.find("Update available: 0.3.1")->color, kAccentColor);
    EXPECT_NE(gui.find("Version 0.3.0")->color, gui.find("Hi", "strong")->color);

    // The changelog section is closed until clicked, then lists the entries.
    EXPECT_FALSE(gui.find("0.3.1  (2025-02-10)"));
    // The entries appear only after the header is clicked: each version with its date is drawn
    // strong, with its items as bullets, and 0.3.0 has none.
    ASSERT_TRUE(gui.click(app, "Changelog", "header"));
    std::vector<std::string> entries;
    for (const ItemNote& note : gui.notes()) {
        if (note.text.starts_with("0.3") && note.kind == "strong") entries.push_back(note.text);
        if (note.text.starts_with("   • ")) entries.push_back(note.text);
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"0.3.1  (2025-02-10)", "   • Faster overlay", "   • Fixes",
                                                 "0.3.0  (2025-01-31)"}));
    // The open state survives into the next frame.
    gui.frame(app);
    EXPECT_TRUE(gui.find("0.3.1  (2025-02-10)"));  // stays open
}

}  // namespace
}  // namespace tarvo
