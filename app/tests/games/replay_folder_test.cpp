/*
 * Tests how the replay folders are found and how replay times are read.
 * documents_folder_candidates builds Documents folders from the profile folder, and
 * find_replay_folder looks under each candidate's Warcraft III folder for per-account Replays
 * folders and reads autosaveReplay from War3Preferences.txt. replay_folder_note turns that result
 * into a line, and newest_replay_time walks a folder tree for the latest .w3g write time. The path
 * helpers and DirectoryListing are covered too. The fixture points USERPROFILE at a temporary
 * home, so each test builds its own tree there.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "history_fixture.h"
#include "mem/mod/replay_folder.h"
#include "replay_fixture.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using test::file_time;
using test::ScopedEnv;
using test::TempFolder;
using test::write_file;
using test::write_replay;

class ReplayFolderTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so home_ exists before profile_ reads its path.
    ReplayFolderTest() : profile_("USERPROFILE", home_.path().c_str()) {}

    fs::path home() const { return home_.path(); }
    // A documents value such as "OneDrive/Documents" gives a nested folder under home.
    fs::path war3(const std::string& documents) const { return home() / documents / "Warcraft III"; }

    TempFolder home_;
    ScopedEnv profile_;
};

// Only home/Documents and, under folders whose names begin with exactly "OneDrive", Documents or
// Dokumenty qualify, listed in that order. Lower-case "onedrive", a top-level Dokumente and a file
// named Documents are passed over.
TEST_F(ReplayFolderTest, CandidatesAreDocumentsThenOneDriveFolders) {
    fs::create_directories(home() / "Documents");
    fs::create_directories(home() / "OneDrive - Firma" / "Dokumenty");
    fs::create_directories(home() / "onedrive" / "Documents");  // other letter case: not looked into
    fs::create_directories(home() / "Dokumente");               // only inside OneDrive folders
    write_file(home() / "OneDriveFile" / "Documents");          // a file, not a folder

    EXPECT_EQ(documents_folder_candidates(),
              (std::vector<fs::path>{home() / "Documents", home() / "OneDrive - Firma" / "Dokumenty"}));
}

// With neither USERPROFILE nor HOME set there are no candidates. autosave still defaults to true,
// so the note tells of the missing folder.
TEST_F(ReplayFolderTest, NoProfileMeansNoFolders) {
    ScopedEnv no_profile("USERPROFILE", nullptr);
    ScopedEnv no_home("HOME", nullptr);
    EXPECT_TRUE(documents_folder_candidates().empty());
    ReplayFolders lookup = find_replay_folder();
    EXPECT_TRUE(lookup.folders.empty());
    EXPECT_TRUE(lookup.autosave);
    EXPECT_EQ(replay_folder_note(lookup), "replays: no replay folder found - replays cannot be told from matches");
}

// Account 333 has no Replays folder, so it adds nothing.
TEST_F(ReplayFolderTest, OneReplaysFolderPerAccount) {
    fs::create_directories(war3("Documents") / "BattleNet" / "111" / "Replays");
    fs::create_directories(war3("Documents") / "BattleNet" / "222" / "Replays");
    fs::create_directories(war3("Documents") / "BattleNet" / "333");  // no Replays folder
    fs::create_directories(war3("OneDrive/Documents") / "BattleNet" / "444" / "Replays");

    ReplayFolders lookup = find_replay_folder();
    ASSERT_EQ(lookup.folders.size(), 3u);
    // The two local accounts come in listing order, then the OneDrive one.
    std::vector<fs::path> local(lookup.folders.begin(), lookup.folders.begin() + 2);
    // Only the first two are sorted, because the order of a directory listing is not fixed.
    std::sort(local.begin(), local.end());
    EXPECT_EQ(local, (std::vector<fs::path>{war3("Documents") / "BattleNet" / "111" / "Replays",
                                            war3("Documents") / "BattleNet" / "222" / "Replays"}));
    EXPECT_EQ(lookup.folders[2], war3("OneDrive/Documents") / "BattleNet" / "444" / "Replays");
    EXPECT_TRUE(lookup.autosave);
    EXPECT_EQ(replay_folder_note(lookup), "replays: watching 3 folder(s) to tell replays from matches");
}

TEST_F(ReplayFolderTest, AutosaveFromThePreferences) {
    struct Case {
        const char* contents;
        bool autosave;
    };
    // Spaces around the key and the value and CRLF endings are allowed. "00", an empty value, a
    // capitalised key, a missing key and an empty file all leave autosave on. In the seventh case
    // the bare key line without "=" is passed over.
    const Case cases[] = {
        {"[Misc]\r\n  autosaveReplay  =  0  \r\nother=1\r\n", false},
        {"autosaveReplay=0", false},
        {"autosaveReplay=00\n", true},
        {"autosaveReplay=1\n", true},
        {"autosaveReplay=\n", true},
        {"AutosaveReplay=0\n", true},
        {"autosaveReplay\nautosaveReplay=1\nautosaveReplay=0\n", true},  // the first line with "=" decides
        {"nothing here\n", true},
        {"", true},
    };
    fs::create_directories(home() / "Documents");
    for (const Case& c : cases) {
        // The same preferences file is rewritten for each case.
        write_file(war3("Documents") / "War3Preferences.txt", c.contents);
        EXPECT_EQ(find_replay_folder().autosave, c.autosave) << '"' << c.contents << '"';
    }
}

// The first candidate's file holds undecodable bytes, so even its autosaveReplay=1 is ignored and
// the OneDrive file's 0 decides.
TEST_F(ReplayFolderTest, UndecodablePreferencesPassToTheNextCandidate) {
    write_file(war3("Documents") / "War3Preferences.txt", "autosaveReplay=1\n\xff\xfe");
    write_file(war3("OneDrive/Documents") / "War3Preferences.txt", "autosaveReplay=0\n");
    fs::create_directories(war3("OneDrive/Documents") / "BattleNet" / "1" / "Replays");
    ReplayFolders lookup = find_replay_folder();
    EXPECT_FALSE(lookup.autosave);
    EXPECT_EQ(replay_folder_note(lookup),
              "replays: autosaveReplay=0 in War3Preferences.txt - replays cannot be told from matches");
}

// The note for no folder is chosen even when autosave is off.
TEST(ReplayFolderNote, NoFolderWinsOverAutosave) {
    EXPECT_EQ(replay_folder_note({{}, false}),
              "replays: no replay folder found - replays cannot be told from matches");
}

TEST(NewestReplay, ExtensionsDepthAndLinks) {
    TempFolder folder;
    const fs::path start = folder.path();
    write_replay(start / "a.W3G", 1000, 500);
    write_replay(start / "x" / "b.w3g", 2000);
    write_replay(start / "c.w3g.bak", 9000);
    write_replay(start / "w3g", 9000);
    write_replay(start / ".w3g", 9000);
    write_replay(start / "d.w3gx", 9000);
    EXPECT_EQ(newest_replay_time(start), file_time(2000));

    write_replay(start / "1" / "2" / "3" / "4" / "deep.w3g", 3000, 100);  // 4 levels below: seen
    EXPECT_EQ(newest_replay_time(start), file_time(3000, 100));
    // Five folders below the start is past the depth searched, so the 4000 file leaves the result
    // at 3000.
    write_replay(start / "1" / "2" / "3" / "4" / "5" / "deeper.w3g", 4000);  // 5 levels: not seen
    EXPECT_EQ(newest_replay_time(start), file_time(3000, 100));

    // A link to a folder full of newer replays is not followed.
    TempFolder elsewhere;
    write_replay(elsewhere.path() / "new.w3g", 5000);
    fs::create_directory_symlink(elsewhere.path(), start / "linked");
    EXPECT_EQ(newest_replay_time(start), file_time(3000, 100));
}

// Empty and missing folders give nullopt. Two files with the same time give that time, and a time
// before 1970 does not replace a newer one.
TEST(NewestReplay, EqualTimesEmptyAndMissingFolders) {
    TempFolder folder;
    EXPECT_EQ(newest_replay_time(folder.path()), std::nullopt);
    EXPECT_EQ(newest_replay_time(folder.path() / "missing"), std::nullopt);
    write_replay(folder.path() / "one.w3g", 1234);
    write_replay(folder.path() / "two.w3g", 1234);
    EXPECT_EQ(newest_replay_time(folder.path()), file_time(1234));
    write_replay(folder.path() / "old.w3g", -5);  // before 1970 on the file-time scale
    EXPECT_EQ(newest_replay_time(folder.path()), file_time(1234));
}

// Fills the start folder with exactly kReplayFileLimit empty replays, all at time 100.
TEST(NewestReplay, LooksAtNoMoreThanTheLimit) {
    TempFolder folder;
    for (uint32_t i = 0; i < kReplayFileLimit; ++i) {
        fs::path path = folder.path() / ("r" + std::to_string(i) + ".w3g");
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        test::set_mtime(path, 100);
    }
    // Listed after the start folder, when the limit is already reached.
    write_replay(folder.path() / "sub" / "newest.w3g", 200);
    // The 200 file in "sub" is never looked at, so the result stays 100.
    EXPECT_EQ(newest_replay_time(folder.path()), file_time(100));
}

// same_path ignores a trailing slash and doubled slashes but not letter case, and a longer path
// does not match.
TEST(PathHelpers, EqualityDedupAndExistence) {
    EXPECT_TRUE(same_path("/a/b", "/a/b/"));
    EXPECT_TRUE(same_path("/a//b", "/a/b"));
    EXPECT_FALSE(same_path("/a/B", "/a/b"));
    EXPECT_FALSE(same_path("/a/b", "/a/b/c"));
    EXPECT_TRUE(contains_path("/x/y/", {"/a", "/x/y"}));
    EXPECT_FALSE(contains_path("/x", {}));

    std::vector<fs::path> paths = {"/a", "/a/", "/b", "/a"};
    // Only the "/a/" right after "/a" goes, and the later "/a" stays.
    dedup_paths(paths);
    EXPECT_EQ(paths, (std::vector<fs::path>{"/a", "/b", "/a"}));  // only repeats just before are dropped

    TempFolder folder;
    fs::create_directories(folder.path() / "dir");
    fs::create_directory_symlink(folder.path() / "dir", folder.path() / "link");
    write_file(folder.path() / "file");
    std::vector<fs::path> candidates = {folder.path() / "file", folder.path() / "dir", folder.path() / "missing",
                                        folder.path() / "link"};
    // Keeps folders and links to folders in their order, and drops files and missing paths.
    keep_existing_dirs(candidates);
    EXPECT_EQ(candidates, (std::vector<fs::path>{folder.path() / "dir", folder.path() / "link"}));
}

// Four entries are listed. The folder link reports both is_directory and is_link, while the file
// link is a link but not a folder.
TEST(DirectoryListing, ReportsLinksFoldersAndTimes) {
    TempFolder folder;
    fs::create_directories(folder.path() / "dir");
    write_replay(folder.path() / "file.w3g", 1700000000, 123456789);
    fs::create_directory_symlink(folder.path() / "dir", folder.path() / "dirlink");
    fs::create_symlink(folder.path() / "file.w3g", folder.path() / "filelink");

    auto listing = DirectoryListing::open(folder.path());
    ASSERT_TRUE(listing);
    std::map<std::string, DirEntry> entries;
    while (auto entry = next_dir_entry(*listing)) entries[entry->name] = *entry;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(entries["dir"].is_directory);
    EXPECT_FALSE(entries["dir"].is_link);
    EXPECT_TRUE(entries["dirlink"].is_directory);
    EXPECT_TRUE(entries["dirlink"].is_link);
    EXPECT_FALSE(entries["filelink"].is_directory);
    EXPECT_TRUE(entries["filelink"].is_link);
    // File time counts 100-nanosecond steps, so 123456789 ns keeps only 1234567 steps, the same as
    // 123456700.
    EXPECT_EQ(entries["file.w3g"].last_write, file_time(1700000000, 123456700));
    EXPECT_EQ(entries["file.w3g"].path, folder.path() / "file.w3g");
    EXPECT_FALSE(DirectoryListing::open(folder.path() / "missing"));
}

}  // namespace
}  // namespace tarvo
