/*
 * Checks how find_install_from finds the install folder. It first walks up from the running
 * client's path looking for a .build.info that is a file. Failing that, it walks up from each
 * usual folder's start, going no higher than that folder's top. usual_install_folders builds those
 * folders from a prefix or, without one, from a home folder. The first test lays out a tree in a
 * temporary folder, runs a table of cases over it, then removes one file to show that the top ends
 * the walk; the second checks the paths built from plain strings.
 */
#include "icons/install_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/storage_builder.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

TEST(FindInstall, WalksUpFromTheClientThenTriesTheUsualFolders) {
    test::TempDir temp;
    const fs::path root = temp.path();
    const fs::path game = root / "Games" / "Warcraft III";
    const fs::path exe = game / "_retail_" / "x86_64" / "Warcraft III.exe";
    const fs::path deep = game / "a" / "b" / "c" / "d" / "e" / "f.exe";  // six steps stop short of the install
    const fs::path wine = root / "wine";
    const fs::path wine_install = wine / "drive_c" / "Program Files" / "Warcraft III";
    const fs::path folder_info = root / "Folder" / "x.exe";
    // The last entry makes .build.info a folder inside Folder, so the client placed there finds
    // only a folder of that name and no file.
    for (const fs::path& p : {exe.parent_path(), deep.parent_path(), wine_install, folder_info.parent_path() / ".build.info"}) {
        fs::create_directories(p);
    }
    test::write_file(game / ".build.info", "x");
    test::write_file(wine_install / ".build.info", "x");
    test::write_file(wine / ".build.info", "x");  // above drive C: never reached

    // wine is passed as the prefix, so /nowhere plays no part; of the two usual folders only the
    // second, under Program Files, exists here, and drive_c is its top.
    const std::vector<InstallSearchStart> usual = usual_install_folders(wine.c_str(), "/nowhere");
    const std::vector<InstallSearchStart> no_usual;
    struct Case {
        const char* label;
        std::optional<fs::path> running;
        // Held by reference: both vectors are named locals that outlive the cases array.
        const std::vector<InstallSearchStart>& usual;
        std::optional<fs::path> expected;
    };
    // The cases with usual folders show the order: the client's own walk is tried first, and the
    // usual folders are used only when that walk finds nothing or there is no client.
    const Case cases[] = {
        {"the executable's folders, walked up", exe, no_usual, game},
        {"the walk tests six paths only", deep, no_usual, std::nullopt},
        {"a folder named .build.info does not count", folder_info, no_usual, std::nullopt},
        {"no client: the second usual folder", std::nullopt, usual, wine_install},
        {"a client outside any install falls back", deep, usual, wine_install},
        {"the client's install comes first", exe, usual, game},
        {"the root has no parent", fs::path("/"), no_usual, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(find_install_from(test.running, test.usual), test.expected);
    }

    // The walk from a usual folder stops at drive C, as it would at C:\.
    fs::remove(wine_install / ".build.info");
    // With that file gone, the walk from wine_install ends at drive_c and does not reach the
    // .build.info in wine, one level above it.
    EXPECT_EQ(find_install_from(std::nullopt, usual), std::nullopt);
}

TEST(FindInstall, UsualFoldersOfTheWinePrefix) {
    auto folders = usual_install_folders(nullptr, "/home/u");
    // Two starts, Program Files (x86) before Program Files, both with drive_c of the prefix as
    // their top.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].start, fs::path("/home/u/.wine/drive_c/Program Files (x86)/Warcraft III"));
    EXPECT_EQ(folders[1].start, fs::path("/home/u/.wine/drive_c/Program Files/Warcraft III"));
    EXPECT_EQ(folders[1].top, fs::path("/home/u/.wine/drive_c"));
    // A given prefix replaces home/.wine, and drive_c is taken directly under it.
    EXPECT_EQ(usual_install_folders("/p", "/home/u")[0].start, fs::path("/p/drive_c/Program Files (x86)/Warcraft III"));
    // An empty prefix counts as none, so the .wine folder under home is used.
    EXPECT_EQ(usual_install_folders("", "/home/u")[0].start.string().find("/home/u/.wine"), 0u);
    // With neither a prefix nor a home there is nothing to build from, so no folders are returned.
    EXPECT_TRUE(usual_install_folders(nullptr, nullptr).empty());
}

}  // namespace
}  // namespace tarvo
