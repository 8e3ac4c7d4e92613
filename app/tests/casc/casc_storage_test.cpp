/*
 * End-to-end tests of casc_open and the file readers. StorageBuilder assembles records, TVFS
 * roots, a build configuration, index tables and archives, and its write must run into the install
 * folder before casc_open is called. The tests then check the lowercased path map in
 * CascStorage::files, contents returned by casc_read_file, and the exact text of the first
 * failure. Files of a walked nested root appear under the parent folder's name followed by ":".
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "casc/casc_storage.h"
#include "casc/tvfs.h"
#include "support/storage_builder.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::blte_record;
using test::blte_single;
using test::full_key_text;
using test::nested_block;
using test::plain_block;
using test::StorageBuilder;
using test::TempDir;
using test::test_key;
using test::tvfs_root_bytes;
using test::TvfsFile;
using test::write_file;
using test::zlib_block;

// Sorting lets each test compare against a fixed list whatever order storage.files yields its keys
// in.
std::vector<std::string> sorted_paths(const CascStorage& storage) {
    std::vector<std::string> paths;
    for (const auto& [path, keys] : storage.files) paths.push_back(path);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A storage with plain, zlib and nested records, a file of two spans, data in
// two archives and nested roots two levels deep.
class StorageTest : public ::testing::Test {
protected:
    TempDir temp;
    std::filesystem::path install{temp.path()};
    StorageBuilder builder;

    void SetUp() override {
        KeyPrefix plain = builder.add_record(blte_single(plain_block("plain text")));
        KeyPrefix zlib = builder.add_content("zlib text");
        KeyPrefix nested = builder.add_record(blte_record({nested_block(blte_single(zlib_block("nested "))),
                                                           plain_block("frames")}));
        // The two halves of Joined.txt are added after this switch, so reading that file takes
        // data from more than one archive.
        builder.use_archive(3);
        KeyPrefix part1 = builder.add_record(blte_single(plain_block("first half, ")));
        KeyPrefix part2 = builder.add_content("second half");

        // hd_root sits inside mod_root, which sits inside root: two nesting levels, giving
        // "war3.w3mod:_hd.w3mod:units\\orc\\grunt.mdx" with each folder's trailing backslash
        // replaced by ":".
        KeyPrefix hd_root = builder.add_root({{"Units\\Orc\\Grunt.mdx", {zlib}}});
        KeyPrefix mod_root = builder.add_root({
            {"units\\human\\Footman.mdx", {plain}},
            {"_hd.w3mod\\", {hd_root}},
        });
        // Key 999 is never added as a record, so "gone.w3mod\\" yields no paths while opening
        // still succeeds.
        KeyPrefix missing_root = test_key(999);
        KeyPrefix root = builder.add_root({
            {"Readme.TXT", {plain}},
            {"docs\\Zlib.txt", {zlib}},
            {"docs\\nested.txt", {nested}},
            {"docs\\Joined.txt", {part1, part2}},
            {"war3.w3mod\\", {mod_root}},
            {"gone.w3mod\\", {missing_root}},
            {"spans.w3mod\\", {mod_root, plain}},
        });
        builder.set_vfs_root(root);
        builder.add_nested_root(mod_root);
        builder.add_nested_root(hd_root);
        // Nested roots are registered in this order; ReadsANamedRootWithoutWalkingIt shows the
        // third, key 999, is named by "vfs-3".
        builder.add_nested_root(missing_root);
    }

    Result<CascStorage> open() {
        // Every call rewrites the install from the builder, so changes made to the builder before
        // it count.
        builder.write(install);
        return casc_open(install);
    }

    std::string read(const CascStorage& storage, std::string_view path) {
        auto content = casc_read_file(storage, path);
        // A failed read is recorded, yet an empty string is returned so the later checks of the
        // test still run.
        EXPECT_TRUE(content.ok()) << path << ": " << content.error();
        return content.value_or("");
    }
};

TEST_F(StorageTest, OpensTheWholeTree) {
    auto storage = open();
    ASSERT_TRUE(storage.ok()) << storage.error();
    EXPECT_EQ(sorted_paths(*storage), (std::vector<std::string>{
                                          "docs\\joined.txt",
                                          "docs\\nested.txt",
                                          "docs\\zlib.txt",
                                          "readme.txt",
                                          "spans.w3mod\\",
                                          "war3.w3mod:_hd.w3mod:units\\orc\\grunt.mdx",
                                          "war3.w3mod:units\\human\\footman.mdx",
                                      }));
    // Archives and indexes are read from Data/data under the install folder.
    EXPECT_EQ(storage->data_dir, install / "Data" / "data");
}

TEST_F(StorageTest, ReadsFilesInAnyCase) {
    auto storage = open();
    ASSERT_TRUE(storage.ok()) << storage.error();
    // Lookups ignore case. "nested frames" joins an inner BLTE record's zlib frame with the outer
    // plain frame, and Joined.txt joins its spans in order. The not-found error repeats the path
    // as it was asked for.
    EXPECT_EQ(read(*storage, "README.txt"), "plain text");
    EXPECT_EQ(read(*storage, "Docs\\ZLIB.TXT"), "zlib text");
    EXPECT_EQ(read(*storage, "docs\\nested.txt"), "nested frames");
    EXPECT_EQ(read(*storage, "docs\\joined.txt"), "first half, second half");
    EXPECT_EQ(read(*storage, "War3.w3mod:Units\\Human\\FOOTMAN.mdx"), "plain text");
    EXPECT_EQ(read(*storage, "war3.w3mod:_HD.w3mod:units\\orc\\grunt.MDX"), "zlib text");
    EXPECT_EQ(casc_read_file(*storage, "Docs\\Missing.TXT").error(), "no such file in the storage: Docs\\Missing.TXT");
}

TEST_F(StorageTest, MultiSpanEntryNamingARootIsAFile) {
    auto storage = open();
    ASSERT_TRUE(storage.ok()) << storage.error();
    std::string content = read(*storage, "spans.w3mod\\");
    // The file is the mod root's raw tree bytes, which start with "TVFS", followed by the plain
    // record: spans are concatenated, not walked.
    EXPECT_TRUE(content.starts_with("TVFS"));
    EXPECT_TRUE(content.ends_with("plain text"));
}

TEST_F(StorageTest, UsesTheActiveBuild) {
    // The inactive row names a build whose configuration does not exist.
    builder.write(install);
    write_file(install / ".build.info",
               "Active!DEC:1|Build Key!HEX:16\n0|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n1|" + builder.build_key + "\n");
    EXPECT_TRUE(casc_open(install).ok());
    write_file(install / ".build.info", "Active!DEC:1|Build Key!HEX:16\n1|aaaa\n");
    std::string config = (install / "Data" / "config" / "aa" / "aa" / "aaaa").string();
    // With "aaaa" active, the open fails on Data/config/aa/aa/aaaa, which shows the configuration
    // is looked up through the active row.
    EXPECT_EQ(casc_open(install).error(), config + ": No such file or directory");
}

TEST_F(StorageTest, ReadsANamedRootWithoutWalkingIt) {
    builder.write(install);
    // The record named by "vfs-1" is returned as raw TVFS bytes without being parsed into paths.
    auto root = read_config_named_file(install, "vfs-1");
    ASSERT_TRUE(root.ok()) << root.error();
    EXPECT_TRUE(root->starts_with("TVFS"));
    EXPECT_EQ(read_config_named_file(install, "vfs-3").error(),
              "key " + key_prefix_hex(test_key(999)) + " is in no index");
    EXPECT_EQ(read_config_named_file(install, "vfs-9").error(), "build config names no vfs-9");
    // A missing entry is reported before the index is read.
    std::filesystem::remove_all(install / "Data" / "data");
    EXPECT_EQ(read_config_named_file(install, "root").error(), "build config names no root");
}

// A storage whose build configuration is given line by line.
class ConfigTest : public ::testing::Test {
protected:
    TempDir temp;
    std::filesystem::path install{temp.path()};
    StorageBuilder builder;
    // Key 50 is never stored; opening only walks the tree, so file "a" may name content that does
    // not exist.
    KeyPrefix root = builder.add_root({{"a", {test_key(50)}}});

    std::string open_error() {
        builder.write(install);
        return casc_open(install).error();
    }
};

TEST_F(ConfigTest, VfsRootEntryMustNameAKey) {
    struct Case {
        const char* name;
        std::string value;  // of "vfs-root", or "-" for none
        std::string error;
    } cases[] = {
        {"missing", "-", "build config names no vfs-root"},
        {"one token", full_key_text(root), "build config names no vfs-root"},
        {"17 digits", "aa " + key_prefix_hex(root).substr(0, 17), "vfs-root key is not hex"},
        {"32 digits", "aa " + full_key_text(root), ""},
        {"18 digits and tab", "aa\t" + key_prefix_hex(root) + " extra", ""},
        {"not in the index", "aa " + key_prefix_hex(test_key(77)), "key " + key_prefix_hex(test_key(77)) + " is in no index"},
    };
    for (const Case& c : cases) {
        // A fresh builder per row keeps set_config from one row out of the next, and root must be
        // taken from the new builder.
        builder = StorageBuilder();
        root = builder.add_root({{"a", {test_key(50)}}});
        if (c.value != "-") builder.set_config("vfs-root", c.value);
        EXPECT_EQ(open_error(), c.error) << c.name;
    }
}

TEST_F(ConfigTest, RootRecordMustBeATree) {
    KeyPrefix text = builder.add_content("not a tree");
    // The configured root is a stored record, but its content is plain text, so the opener rejects
    // it as a tree.
    builder.set_vfs_root(text);
    EXPECT_EQ(open_error(), "not a TVFS tree");
}

TEST_F(ConfigTest, WhichEntriesNameNestedRoots) {
    struct Case {
        const char* entry;
        bool nested;
    } cases[] = {{"vfs-7", true}, {"vfs-", true}, {"vfs-7-size", false}, {"vfs-size", false}, {"VFS-7", false}};
    for (const Case& c : cases) {
        StorageBuilder b;
        KeyPrefix inner = b.add_root({{"inner", {test_key(51)}}});
        KeyPrefix top = b.add_root({{"sub\\", {inner}}});
        b.set_vfs_root(top);
        b.set_config(c.entry, "aa " + full_key_text(inner));
        b.write(install);
        auto storage = casc_open(install);
        ASSERT_TRUE(storage.ok()) << storage.error();
        // When the entry names no nested root, "sub\\" stays a single file entry instead of being
        // expanded.
        std::vector<std::string> expected = {c.nested ? "sub:inner" : "sub\\"};
        EXPECT_EQ(sorted_paths(*storage), expected) << c.entry;
    }
}

TEST_F(ConfigTest, RootsNamingThemselvesEnd) {
    // A root that names itself, and two roots that name each other, add their own files once.
    StorageBuilder b;
    KeyPrefix self_key = test_key(100);
    KeyPrefix a_key = test_key(101);
    KeyPrefix b_key = test_key(102);
    b.add_record(self_key, blte_single(plain_block(tvfs_root_bytes({{"me\\", {self_key}}, {"own", {test_key(1)}}}))));
    b.add_record(a_key, blte_single(plain_block(tvfs_root_bytes({{"b\\", {b_key}}, {"in-a", {test_key(1)}}}))));
    b.add_record(b_key, blte_single(plain_block(tvfs_root_bytes({{"a\\", {a_key}}, {"in-b", {test_key(1)}}}))));
    KeyPrefix top = b.add_root({{"self\\", {self_key}}, {"loop\\", {a_key}}});
    b.set_vfs_root(top);
    for (const KeyPrefix& key : {self_key, a_key, b_key}) b.add_nested_root(key);
    b.write(install);
    auto storage = casc_open(install);
    ASSERT_TRUE(storage.ok()) << storage.error();
    // The self-naming "me\\" entry and a second pass through "a" add nothing, so a root already
    // being walked higher up its own chain is not entered again.
    EXPECT_EQ(sorted_paths(*storage), (std::vector<std::string>{"loop:b:in-b", "loop:in-a", "self:own"}));
}

TEST_F(ConfigTest, RootNamedTwiceIsWalkedTwice) {
    StorageBuilder b;
    KeyPrefix shared = b.add_root({{"x", {test_key(1)}}});
    KeyPrefix top = b.add_root({{"one\\", {shared}}, {"two\\", {shared}}});
    b.set_vfs_root(top);
    b.add_nested_root(shared);
    b.write(install);
    auto storage = casc_open(install);
    ASSERT_TRUE(storage.ok()) << storage.error();
    // Unlike the loop above, the same root under two folders is walked once per folder, so the
    // repeat check covers only the current chain.
    EXPECT_EQ(sorted_paths(*storage), (std::vector<std::string>{"one:x", "two:x"}));
}

TEST_F(ConfigTest, RootsNestOnlySoDeep) {
    StorageBuilder b;
    std::vector<KeyPrefix> keys;
    for (int i = 0; i < kMaxTvfsRootDepth + 1; ++i) keys.push_back(test_key(200 + i));
    // Each of kMaxTvfsRootDepth + 1 roots holds file "f" and names the next under "n\\", which
    // makes the chain one level too deep.
    for (int i = 0; i < kMaxTvfsRootDepth + 1; ++i) {
        std::vector<TvfsFile> files = {{"f", {test_key(1)}}};
        if (i + 1 < static_cast<int>(keys.size())) files.push_back({"n\\", {keys[i + 1]}});
        b.add_record(keys[i], blte_single(plain_block(tvfs_root_bytes(files))));
        b.add_nested_root(keys[i]);
    }
    b.set_vfs_root(keys[0]);
    b.write(install);
    // Too deep a chain fails the whole open rather than being cut short.
    EXPECT_EQ(casc_open(install).error(), "TVFS roots nest too deeply");
}

TEST_F(ConfigTest, BrokenNestedRootFailsTheOpening) {
    StorageBuilder b;
    KeyPrefix broken = b.add_record(blte_single(plain_block(test::tvfs_root_from_tables("\x80", "", ""))));
    KeyPrefix top = b.add_root({{"a", {test_key(1)}}, {"sub\\", {broken}}});
    b.set_vfs_root(top);
    // A nested root that is in the index but malformed fails the open, whereas a root missing from
    // the index is only left out.
    b.add_nested_root(broken);
    b.write(install);
    EXPECT_EQ(casc_open(install).error(), "a TVFS path node is malformed");
}

TEST_F(ConfigTest, FirstFailureIsReported) {
    EXPECT_EQ(casc_open(install).error(), "no .build.info: No such file or directory");
    builder.set_vfs_root(root);
    builder.write(install);
    std::filesystem::remove_all(install / "Data" / "data");
    std::filesystem::create_directories(install / "Data" / "data");
    // With Data/data emptied, the open fails on finding no index tables there, and the error names
    // the folder.
    EXPECT_EQ(casc_open(install).error(), "no .idx tables in " + (install / "Data" / "data").string());
}

}  // namespace
}  // namespace tarvo
