// Making the per-user data folder of a new account: each missing folder gets
// 0700 whatever the umask leaves, folders already there keep their mode, and
// a folder that cannot be made gives the system's reason.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/private_folders.h"
#include "support/fresh_account.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

using test::mode_bits;

TEST(PrivateFolders, EveryFolderMadeIsPrivateAndFoldersThereKeepTheirMode) {
    // 0777 less this umask would leave the folders readable by every user.
    test::ScopedUmask umask(022);
    struct Case {
        const char* name;
        std::vector<std::string> there;  // folders made beforehand, with mode 0755
        const char* folder;              // below the test's folder
    } cases[] = {
        {"nothing there", {}, "home/.local/share"},
        {"the home there", {"home"}, "home/.local/share"},
        {"all but the last there", {"home", "home/.local"}, "home/.local/share"},
        {"everything there", {"home", "home/.local", "home/.local/share"}, "home/.local/share"},
        {"a trailing slash", {"home"}, "home/.local/share/"},
        {"a dot and a doubled slash", {"home"}, "home/./.local//share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        for (const std::string& folder : c.there) {
            fs::create_directory(root.file(folder));
            fs::permissions(root.file(folder), fs::perms(0755));
        }
        Status made = make_private_folders(root.file(c.folder));
        ASSERT_TRUE(made) << made.error();
        for (const char* folder : {"home", "home/.local", "home/.local/share"}) {
            bool was_there = std::find(c.there.begin(), c.there.end(), folder) != c.there.end();
            EXPECT_EQ(mode_bits(root.file(folder)), was_there ? 0755 : 0700) << folder;
        }
    }
}

// Below a folder that must be there (a home), only the folders under it are
// made; when it is missing, nothing is.
TEST(PrivateFolders, BelowAGivenFolderOnlyTheFoldersUnderItAreMade) {
    test::TempDir root;
    fs::create_directory(root.file("home"));
    Status made = make_private_folders(root.file("home/.local/share"), root.file("home"));
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(mode_bits(root.file("home/.local/share")), 0700);

    made = make_private_folders(root.file("gone/home/.local/share"), root.file("gone/home"));
    EXPECT_FALSE(made);
    EXPECT_EQ(made.error(), "\"" + root.file("gone/home") + "\" does not exist");
    EXPECT_FALSE(fs::exists(root.file("gone")));
}

TEST(PrivateFolders, ARelativePathIsMadeBelowTheCurrentFolder) {
    test::TempDir root;
    fs::path previous = fs::current_path();
    fs::current_path(root.path());
    Status made = make_private_folders("data/tarvo");
    fs::current_path(previous);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(mode_bits(root.file("data")), 0700);
    EXPECT_EQ(mode_bits(root.file("data/tarvo")), 0700);
}

TEST(PrivateFolders, AFolderReachedThroughALinkCounts) {
    test::TempDir root;
    fs::create_directory(root.file("elsewhere"));
    fs::create_directory_symlink(root.file("elsewhere"), root.file("home"));
    Status made = make_private_folders(root.file("home/.local/share"));
    ASSERT_TRUE(made) << made.error();
    EXPECT_TRUE(fs::is_directory(root.file("elsewhere/.local/share")));
}

TEST(PrivateFolders, AFileInTheWayIsNotADirectory) {
    test::TempDir root;
    std::ofstream(root.file("home")) << "a file";
    for (const char* folder : {"home", "home/.local/share"}) {
        SCOPED_TRACE(folder);
        Status made = make_private_folders(root.file(folder));
        EXPECT_FALSE(made);
        EXPECT_EQ(made.error(), "Not a directory");
    }
    // A link that leads nowhere is in the way too (mkdir would not follow
    // it), and is said as such.
    fs::create_symlink(root.file("missing"), root.file("dangling"));
    Status made = make_private_folders(root.file("dangling/share"));
    EXPECT_FALSE(made);
    EXPECT_EQ(made.error(), "\"" + root.file("dangling") + "\" is a link to \"" + root.file("missing") +
                                "\", which does not exist");
    EXPECT_FALSE(fs::exists(root.file("missing")));
}

// A home its user cannot write: nothing is made and the reason is the system's.
TEST(PrivateFolders, AHomeThatCannotBeWrittenGivesTheReason) {
    test::TempDir root;
    fs::permissions(root.path(), fs::perms(0755));
    const std::string home = root.file("home");
    fs::create_directory(home);
    fs::permissions(home, fs::perms(0555));
    std::string report = test::run_unprivileged([&] {
        Status made = make_private_folders(home + "/.local/share");
        return made ? std::string("made") : made.error();
    });
    EXPECT_EQ(report, "Permission denied");
    EXPECT_FALSE(fs::exists(home + "/.local"));
    fs::permissions(home, fs::perms(0755));
}

}  // namespace
}  // namespace tarvo
