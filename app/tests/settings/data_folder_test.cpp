// The store's folder on a new account: the platform's per-user data folder is
// made when it is missing, a folder the user named is not, and a folder that
// cannot be made is said once while the path stays the same.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "settings/data_folder.h"
#include "settings/database.h"
#include "support/fresh_account.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

using test::mode_bits;
using test::ScopedEnv;

TEST(DataFolder, ANewAccountGetsItsDataFolderPrivate) {
    test::ScopedUmask umask(022);
    test::TempDir home;
    fs::permissions(home.path(), fs::perms(0751));
    test::FreshAccount account(home.path());
    testing::internal::CaptureStderr();
    EXPECT_EQ(prepare_database_path(), home.path() + "/.local/share/tarvo.db");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(mode_bits(home.path() + "/.local"), 0700);
    EXPECT_EQ(mode_bits(home.path() + "/.local/share"), 0700);
    EXPECT_EQ(mode_bits(home.path()), 0751);  // the home is the user's, not ours
    EXPECT_FALSE(fs::exists(home.path() + "/.local/share/tarvo.db"));  // the store is made by its first open
}

TEST(DataFolder, AMissingXdgDataHomeIsMadeWithItsParents) {
    test::ScopedUmask umask(022);
    test::TempDir root;
    test::FreshAccount account(root.file("home"));
    ScopedEnv xdg("XDG_DATA_HOME", root.file("data/user").c_str());
    EXPECT_EQ(prepare_database_path(), root.file("data/user/tarvo.db"));
    EXPECT_EQ(mode_bits(root.file("data")), 0700);
    EXPECT_EQ(mode_bits(root.file("data/user")), 0700);
    EXPECT_FALSE(fs::exists(root.file("home")));
}

// A folder the user named is used as it is: a missing one stays missing (the
// run then works without a store, as it says), as does the current directory
// (nothing to make) when no home is known.
TEST(DataFolder, AFolderTheUserNamedIsNeverMade) {
    struct Case {
        const char* name;
        const char* tarvo_home;  // below the test's folder; nullptr: unset
        const char* app_data;
        const char* expected;    // the store's path below the test's folder
    } cases[] = {
        {"TARVO_HOME", "named", nullptr, "named/tarvo.db"},
        {"TARVO_HOME over APPDATA", "named", "roaming", "named/tarvo.db"},
        {"APPDATA", nullptr, "roaming", "roaming/tarvo.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        test::FreshAccount account(root.file("home"));
        std::string tarvo_home = c.tarvo_home ? root.file(c.tarvo_home) : "";
        std::string app_data = c.app_data ? root.file(c.app_data) : "";
        ScopedEnv named("TARVO_HOME", c.tarvo_home ? tarvo_home.c_str() : nullptr);
        ScopedEnv roaming("APPDATA", c.app_data ? app_data.c_str() : nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(prepare_database_path(), root.file(c.expected));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(fs::exists(root.file("named")));
        EXPECT_FALSE(fs::exists(root.file("roaming")));
        EXPECT_FALSE(fs::exists(root.file("home")));
    }
    {
        SCOPED_TRACE("no home");
        test::FreshAccount account("");
        ScopedEnv no_home("HOME", nullptr);
        EXPECT_EQ(prepare_database_path(), "./tarvo.db");
    }
}

// Only the per-user folder below the home is made: a home that is not there
// is never made (its parents neither), and a ~/.local/share that is a link
// to a missing folder is said as such. One line each; the run then has no
// store.
TEST(DataFolder, AMissingHomeIsNotMadeAndALinkToNowhereIsSaid) {
    struct Case {
        const char* name;
        const char* home;  // below the test's folder
        const char* link;  // ~/.local/share as a link to this missing folder; nullptr: none
        const char* reason;
    } cases[] = {
        {"a home that does not exist", "gone/home", nullptr, "\"{root}/gone/home\" does not exist"},
        {"a link to a missing folder", "home", "elsewhere/share",
         "\"{root}/home/.local/share\" is a link to \"{root}/elsewhere/share\", which does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        const std::string home = root.file(c.home);
        if (c.link) {
            fs::create_directories(home + "/.local");
            fs::create_symlink(root.file(c.link), home + "/.local/share");
        }
        test::FreshAccount account(home);
        testing::internal::CaptureStderr();
        EXPECT_EQ(prepare_database_path(), home + "/.local/share/tarvo.db");
        std::string reason = c.reason;
        for (std::size_t at; (at = reason.find("{root}")) != std::string::npos;) reason.replace(at, 6, root.path());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "settings: cannot create the data folder \"" + home + "/.local/share\": " + reason + "\n");
        EXPECT_FALSE(fs::exists(root.file("gone")));
        EXPECT_FALSE(fs::exists(root.file("elsewhere")));
    }
}

TEST(DataFolder, AHomeThatCannotBeWrittenIsSaidOnceAndThePathStays) {
    test::TempDir root;
    fs::permissions(root.path(), fs::perms(0755));
    const std::string home = root.file("home");
    fs::create_directory(home);
    fs::permissions(home, fs::perms(0555));
    test::FreshAccount account(home);
    std::string report = test::run_unprivileged([] {
        testing::internal::CaptureStderr();
        std::string path = prepare_database_path();
        return path + "\n" + testing::internal::GetCapturedStderr();
    });
    EXPECT_EQ(report, home + "/.local/share/tarvo.db\n"
                          "settings: cannot create the data folder \"" + home + "/.local/share\": Permission denied\n");
    EXPECT_FALSE(fs::exists(home + "/.local"));
    fs::permissions(home, fs::perms(0755));
}

}  // namespace
}  // namespace tarvo
