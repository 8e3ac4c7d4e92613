/*
 * Runs the history commands against a seeded store, a temporary user profile and a fixed time
 * zone, and compares what they print with golden files or exact strings. The fixture points
 * TARVO_HOME, USERPROFILE and TZ at temporary values for the whole test. seed_store and
 * seed_documents must run before the command that reads them. redact replaces the temporary root
 * with a placeholder so the output is the same on every run. Each capture of stdout or stderr must
 * start before the call it checks.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "games/civil_time.h"
#include "history_fixture.h"
#include "games/history_queries.h"
#include "main/commands.h"
#include "main/history_commands.h"
#include "replay_fixture.h"
#include "support/store_connections.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::SeedGame;
using test::TempFolder;
using test::write_file;
using test::write_replay;

// Local time is UTC+2 all year (no daylight saving), so the offset is fixed.
constexpr const char* kTimeZone = "XST-02";
// 2 × 3600 seconds east of UTC, matching kTimeZone. Subtracting it from a local() value gives the
// real UTC instant of that wall-clock time, which is what replay file times need.
constexpr int64_t kOffset = 7200;

// Applies no zone: the civil fields are counted as if they were UTC. For example, 2024-05-01
// 12:00:00 gives days_from_civil(2024, 5, 1) * 86400 + 43200.
int64_t local(uint32_t y, uint32_t m, uint32_t d, int64_t hh, int64_t mm, int64_t ss) {
    return days_from_civil(y, m, d) * 86400 + hh * 3600 + mm * 60 + ss;
}

// Set TARVO_UPDATE_GOLDEN=1 to rewrite the files from the current output.
void expect_golden(const std::string& name, const std::string& actual) {
    // The golden folder is found next to this source file through __FILE__, so it is read from the
    // source tree and not from the build folder.
    fs::path path = fs::path(__FILE__).parent_path() / "golden" / name;
    // Any value, even an empty one, rewrites the file before it is read back, so the comparison
    // then passes. Binary mode keeps line endings byte for byte.
    if (std::getenv("TARVO_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << actual;
    std::ifstream file(path, std::ios::binary);
    // An ASSERT in a void helper leaves only this helper, not the calling test.
    ASSERT_TRUE(file) << "missing golden file " << path;
    std::stringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(actual, expected.str()) << "golden file " << path;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes just past the inserted text, so a replacement that contains the searched
    // text is not scanned again. For example, replacing "a" with "aa" in "aa" gives "aaaa".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A seeded store and a Documents tree with local and OneDrive replay folders.
class HistoryCommandsTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so root_ already exists when data_ and
    // profile_ read its path.
    HistoryCommandsTest()
        :
          data_("TARVO_HOME", root_.path().c_str()),
          profile_("USERPROFILE", (root_.path() / "profile").c_str()),
          zone_("TZ", kTimeZone) {
        // The C library reads TZ again only when tzset is called.
        tzset();
    }
    ~HistoryCommandsTest() override { tzset(); }

    fs::path profile() const { return root_.path() / "profile"; }
    // The store file is tarvo.db inside the root, which is the path EmptyHistory expects after
    // redaction.
    std::string db() const { return root_.db(); }

    // Six matches are inserted in order, so on a fresh store they get ids 1 to 6.
    // DeleteTheSameIdTwice relies on id 2 being the ranked loss and id 5 being the match with no
    // opponent.
    void seed_store() {
        auto store = test::history_connection(db());
        const int64_t may1 = local(2024, 5, 1, 0, 0, 0);
        test::seed_game(*store, {.started_at = local(2024, 4, 30, 21, 5, 0), .ended_at = local(2024, 4, 30, 21, 20, 0),
                                    .opponent = "Old#1", .result = "win", .realm = "battlenet"});
        int64_t played = test::seed_game(
            *store, {.started_at = may1 + 11 * 3600, .ended_at = may1 + 11 * 3600 + 754, .my_tag = "Me#1",
                     .opponent = "Żółć#2", .mode = "1v1", .result = "loss", .realm = "w3champions",
                     .match_id = "6630a1b2c3d4e5f6a7b8c9d0"});
        test::seed_player(*store, played, "Me#1", 1, 0, 0);
        test::seed_player(*store, played, "Żółć#2", 3, 1, 1);
        test::seed_game(*store, {.started_at = may1 + 12 * 3600, .ended_at = may1 + 12 * 3600 + 1500,
                                    .my_tag = "AVeryLongBattleTag#12345", .opponent = "李小龙#5", .mode = "2v2",
                                    .result = "unknown", .realm = "unknown"});
        // This match ends 30 seconds before it starts.
        test::seed_game(*store, {.started_at = may1 + 12 * 3600 + 60, .ended_at = may1 + 12 * 3600 + 30,
                                    .opponent = "ClockBack#1", .mode = "1v1"});
        // No end, no result and an empty opponent.
        test::seed_game(*store, {.started_at = may1 + 12 * 3600 + 1800, .opponent = "", .mode = "FFA"});
        // It starts at the same second as the match before it.
        test::seed_game(*store, {.started_at = may1 + 12 * 3600 + 1800, .ended_at = may1 + 13 * 3600,
                                    .opponent = "SameStart#9", .result = "draw", .realm = "battlenet"});
    }

    // Replays: the newest is written at 12:00:00 local, the start of one match.
    void seed_documents() {
        // This is the file time that shows as 12:00:00 local.
        const int64_t newest_utc = local(2024, 5, 1, 12, 0, 0) - kOffset;
        fs::path war3 = profile() / "Documents" / "Warcraft III";
        write_replay(war3 / "BattleNet" / "11111" / "Replays" / "LastReplay.w3g", newest_utc - 3600);
        write_replay(war3 / "BattleNet" / "11111" / "Replays" / "Autosaved" / "Multiplayer" / "a.w3g",
                     newest_utc - 7200);
        fs::create_directories(war3 / "BattleNet" / "22222");  // an account that never saved a replay
        // The newest replay sits under a OneDrive folder with a suffix and a translated Documents
        // name, and its extension is upper case.
        write_replay(profile() / "OneDrive - Firma" / "Dokumenty" / "Warcraft III" / "BattleNet" / "33333" /
                         "Replays" / "Autosaved" / "b.W3G",
                     newest_utc);
        // This OneDrive Documents folder exists but holds no Warcraft III folder.
        fs::create_directories(profile() / "OneDrive" / "Documents");
        // The preferences name another replay folder; only the autosave line matters.
        fs::path elsewhere = root_.path() / "Elsewhere";
        write_replay(elsewhere / "much-newer.w3g", newest_utc + 86400);
        // The preferences use CRLF line ends and section headers.
        write_file(war3 / "War3Preferences.txt",
                   "[Reforged]\r\nreplayFolder=" + elsewhere.string() + "\r\n[Misc]\r\nautosaveReplay=1\r\n");
    }

    std::string redact(const std::string& text) const { return replace_all(text, root_.path().string(), "<root>"); }

    TempFolder root_;
    ScopedEnv data_;
    ScopedEnv profile_;
    ScopedEnv zone_;
};

// The command runs between the start and the end of the capture, so only its own stdout is
// returned.
std::string captured_stdout(void (*command)(uint32_t), uint32_t count) {
    ::testing::internal::CaptureStdout();
    command(count);
    return ::testing::internal::GetCapturedStdout();
}

TEST_F(HistoryCommandsTest, GamesGolden) {
    seed_store();
    expect_golden("games_5.txt", redact(captured_stdout(print_match_history, 5)));
}

TEST_F(HistoryCommandsTest, ReplaysGolden) {
    seed_store();
    seed_documents();
    expect_golden("replays_10.txt", redact(captured_stdout(print_replay_verdicts, 10)));
}

TEST_F(HistoryCommandsTest, EmptyHistory) {
    // No seed has run yet, so no match has been recorded.
    EXPECT_EQ(redact(match_history_report(db(), 20).out), "database: <root>/tarvo.db\nno matches recorded yet\n");
    // No Documents tree has been written, so no replay folder exists.
    EXPECT_EQ(replay_verdicts_report(db(), 10).out,
              "replays: no replay folder found - replays cannot be told from matches\n"
              "newest replay on disk: (none found)\n"
              "no matches recorded yet\n");
    seed_store();
    // A limit of 0 on a seeded store prints the same as an empty history.
    EXPECT_EQ(redact(match_history_report(db(), 0).out), "database: <root>/tarvo.db\nno matches recorded yet\n");
}

TEST_F(HistoryCommandsTest, AutosaveOffMeansEveryMatchWasPlayed) {
    seed_store();
    seed_documents();
    // This overwrites the preferences with spaces around '=' and no section header. The report
    // must then flag no match as WATCHED.
    write_file(profile() / "Documents" / "Warcraft III" / "War3Preferences.txt", "autosaveReplay = 0\n");
    std::string report = replay_verdicts_report(db(), 10).out;
    EXPECT_EQ(report.find("WATCHED"), std::string::npos) << report;
    EXPECT_NE(report.find("replays: autosaveReplay=0 in War3Preferences.txt"), std::string::npos) << report;
}

TEST_F(HistoryCommandsTest, ReplayFractionOfASecondAfterTheStartMeansPlayed) {
    seed_store();
    const int64_t start_utc = local(2024, 5, 1, 12, 0, 0) - kOffset;
    // The file time is a fraction of a second past the 12:00:00 start of 李小龙#5.
    write_replay(profile() / "Documents" / "Warcraft III" / "BattleNet" / "1" / "Replays" / "r.w3g", start_utc,
                 500000000);
    std::string report = replay_verdicts_report(db(), 10).out;
    // The printed time drops the fraction.
    EXPECT_NE(report.find("newest replay on disk: 2024-05-01 12:00:00\n"), std::string::npos) << report;
    EXPECT_NE(report.find("2024-05-01 12:00:00  李小龙#5" + std::string(12, ' ') + "unknown  unknown      played\n"), std::string::npos)
        << report;
    // ClockBack#1 starts at 12:01, after the newest replay, and is marked WATCHED.
    EXPECT_NE(report.find("2024-05-01 12:01:00  ClockBack#1      (none)   -            WATCHED (a replay)\n"),
              std::string::npos)
        << report;
}

TEST_F(HistoryCommandsTest, DeleteTheSameIdTwice) {
    seed_store();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // A successful delete prints the row it removed on stdout and nothing on stderr.
    delete_match_row(2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "deleted row 2: 2024-05-01 11:00:00  Me#1 vs Żółć#2  loss\n");

    // Deleting the same id again, or an id that never existed, prints only to stderr.
    for (int64_t id : {int64_t{2}, int64_t{-7}}) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        delete_match_row(id);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no match with id " + std::to_string(id) + "\n");
    }

    ::testing::internal::CaptureStdout();
    delete_match_row(5);  // no opponent, no result
    // A missing opponent prints as "-" and a missing result as "(none)".
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "deleted row 5: 2024-05-01 12:30:00  Me#1 vs -  (none)\n");
    // Two deletions out of six seeded rows leave four. The empty filter with limit 10 counts them
    // all.
    EXPECT_EQ(history_query(db(), HistoryFilter{}, 10, kBusyTimeout).size(), 4u);
}

}  // namespace
}  // namespace tarvo
