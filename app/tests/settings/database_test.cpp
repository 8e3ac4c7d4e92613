#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "settings/database.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

using test::ScopedEnv;

fs::path fresh_folder(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("tarvo-db-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(DatabasePath, FollowsTheEnvironment) {
    {
        ScopedEnv home("TARVO_HOME", "");
        EXPECT_EQ(database_path(), "tarvo.db");
    }
    {
        ScopedEnv home("TARVO_HOME", nullptr);
        ScopedEnv app("APPDATA", "/roaming");
        EXPECT_EQ(database_path(), "/roaming/tarvo.db");
    }
    {
        ScopedEnv home("TARVO_HOME", nullptr);
        ScopedEnv app("APPDATA", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", "/xdg");
        EXPECT_EQ(database_path(), "/xdg/tarvo.db");
    }
}

TEST(Profile, RoundTripKeepsOneRow) {
    fs::path dir = fresh_folder("profile");
    std::string path = (dir / "tarvo.db").string();
    EXPECT_EQ(profile_load(path), "");
    profile_save(path, "First#1");
    profile_save(path, "It's \"x\"; DROP TABLE profile;--");
    EXPECT_EQ(profile_load(path), "It's \"x\"; DROP TABLE profile;--");
    auto db = open_database(path);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->execAndGet("SELECT COUNT(*) FROM profile").getInt(), 1);
    profile_save(path, "");
    EXPECT_EQ(profile_load(path), "");
    fs::remove_all(dir);
}

TEST(Profile, LoadCreatesNoTable) {
    fs::path dir = fresh_folder("noprofile");
    std::string path = (dir / "tarvo.db").string();
    EXPECT_EQ(profile_load(path), "");
    auto db = open_database(path);
    ASSERT_TRUE(db);
    EXPECT_FALSE(db->tableExists("profile"));
    fs::remove_all(dir);
}

TEST(Profile, MissingFolderCreatesNothing) {
    fs::path dir = fs::temp_directory_path() / "tarvo-db-missing-folder" / "below";
    std::string path = (dir / "tarvo.db").string();
    profile_save(path, "Tag#1");
    EXPECT_EQ(profile_load(path), "");
    EXPECT_FALSE(fs::exists(dir));
}

TEST(Database, UriLikeFolderIsAPlainFolder) {
    fs::path dir = fresh_folder("uri");
    fs::current_path(dir);
    fs::create_directories("file:x?mode=ro");
    {
        ScopedEnv home("TARVO_HOME", "file:x?mode=ro");
        std::string path = database_path();
        profile_save(path, "Tag#2");
        EXPECT_EQ(profile_load(path), "Tag#2");
    }
    EXPECT_TRUE(fs::exists(dir / "file:x?mode=ro" / "tarvo.db"));
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tarvo
