/*
 * Unit tests for TVFS reading: walk_tvfs_path_table over hand-built path, VFS and container
 * tables, parse_tvfs over whole roots, and decode_key_prefix_hex. The helpers build the path-table
 * encoding. A name is a length byte followed by its bytes, a zero byte adds a path separator, and
 * a node value is 0xFF followed by a big-endian 32-bit word. A set top bit in that word marks a
 * folder whose low bits give its byte size; otherwise the word is an offset into the VFS table.
 */
#include <gtest/gtest.h>

#include "casc/tvfs.h"
#include "support/storage_builder.h"

namespace tarvo {
namespace {

using test::test_key;
using test::tvfs_root_bytes;
using test::tvfs_root_from_tables;

// Most significant byte first, as the TVFS header and node values store their words.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string key_bytes(const KeyPrefix& key) { return std::string(reinterpret_cast<const char*>(key.data()), key.size()); }

std::string name(std::string_view text) { return static_cast<char>(text.size()) + std::string(text); }
std::string file_value(std::uint32_t vfs_offset) { return "\xFF" + be32(vfs_offset); }
std::string folder_value(std::size_t children_bytes) {
    // The folder size counts the 4-byte value word itself, so callers pass only the bytes of the
    // children.
    return "\xFF" + be32(0x80000000u | static_cast<std::uint32_t>(children_bytes + 4));
}

// A VFS table of one file with one span at container offset 0 (offsets 1 byte wide).
const std::string kOneSpanVfs = std::string("\x01", 1) + std::string(8, '\0') + std::string(1, '\0');

// Result of one walk; error stays empty when the walk succeeds.
struct Walked {
    std::vector<TvfsFileEntry> entries;
    std::string error;
};

Walked walk(const std::string& path_table, const std::string& vfs = kOneSpanVfs,
            const std::string& containers = key_bytes(test_key(1)), std::size_t key_size = 9) {
    TvfsTables tables;
    tables.path_table = path_table;
    tables.vfs_table = vfs;
    tables.container_table = containers;
    tables.key_size = key_size;
    std::size_t s = containers.size();
    // Offsets take the fewest bytes that can index the container table: 9 bytes give 1, 256 give
    // 2, and an empty table gives 0.
    tables.container_offset_width = s == 0 ? 0 : s <= 0xFF ? 1 : s <= 0xFFFF ? 2 : s <= 0xFFFFFF ? 3 : 4;
    Walked walked;
    // Walks the whole path table from offset 0 with an empty starting path.
    Status status = walk_tvfs_path_table(tables, 0, path_table.size(), "", walked.entries);
    if (!status) walked.error = status.error();
    return walked;
}

std::vector<std::string> paths_of(const Walked& walked) {
    std::vector<std::string> paths;
    for (const TvfsFileEntry& entry : walked.entries) paths.push_back(entry.path);
    return paths;
}

TEST(TvfsWalk, BuildsPathsFromNodes) {
    using Paths = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string table;
        Paths paths;
    } cases[] = {
        {"one file", name("a.txt") + file_value(0), {"a.txt"}},
        {"separators before and after a name", std::string(1, '\0') + name("abc") + '\0' + file_value(0), {"\\abc\\"}},
        {"nodes without value continue the path", name("abc") + name("def") + file_value(0), {"abcdef"}},
        {"path returns to the start after a value", name("a") + file_value(0) + name("b") + file_value(0), {"a", "b"}},
        {"folder", name("units") + '\0' + folder_value(16) + name("f1") + file_value(0) + name("f2") + file_value(0) +
                       name("top") + file_value(0),
         {"units\\f1", "units\\f2", "top"}},
        {"folder size below 4 has no children",
         name("dir") + "\xFF" + be32(0x80000001u) + name("next") + file_value(0), {"next"}},
        {"invalid UTF-8 in a name", name("a\xff" "b") + file_value(0), {"a\uFFFDb"}},
        {"name ending at the table's end", name("a") + file_value(0) + name("tail"), {"a"}},
    };
    for (const Case& c : cases) {
        Walked walked = walk(c.table);
        EXPECT_EQ(walked.error, "") << c.name;
        EXPECT_EQ(paths_of(walked), c.paths) << c.name;
    }
}

TEST(TvfsWalk, FolderRangeEndsAtTheEnclosingRange) {
    // The folder claims more bytes than the table holds: its children end with the table.
    std::string table = name("d") + '\0' + folder_value(1000) + name("x") + file_value(0);
    // Walking does not fail here; the folder's range is cut to the table's end, so x still becomes
    // its child.
    EXPECT_EQ(paths_of(walk(table)), (std::vector<std::string>{"d\\x"}));
}

TEST(TvfsWalk, ReadsSpansThroughTheContainerTable) {
    // 256 container bytes make offsets 2 bytes wide: each span is 10 bytes.
    std::string containers(256, '\0');
    containers.replace(200, 9, key_bytes(test_key(7)));
    containers.replace(10, 9, key_bytes(test_key(8)));
    std::string vfs = std::string("\x02", 1) + std::string(8, '\0') + std::string("\x00\xC8", 2) +
                      std::string(8, '\0') + std::string("\x00\x0A", 2);
    vfs += std::string("\xE1", 1);  // 225 spans: a file without keys
    // "none" sits at VFS offset 21 = 1 count byte + 2 spans of 10 bytes. The spans read keys 7 and
    // 8 from container offsets 200 (0x00C8) and 10 (0x000A), in span order.
    Walked walked = walk(name("two") + file_value(0) + name("none") + file_value(21), vfs, containers);
    ASSERT_EQ(walked.error, "");
    ASSERT_EQ(walked.entries.size(), 2u);
    EXPECT_EQ(walked.entries[0].keys, (std::vector<KeyPrefix>{test_key(7), test_key(8)}));
    EXPECT_TRUE(walked.entries[1].keys.empty());

    // Without a container table offsets are 0 bytes wide and every span is out of range.
    walked = walk(name("a") + file_value(0), std::string("\x01", 1) + std::string(8, '\0'), "");
    EXPECT_EQ(walked.error, "a TVFS container reference is out of range");
}

TEST(TvfsWalk, DamagedTablesGiveTheirErrors) {
    std::string deep;
    // Each level's folder word has every bit set, so its range is cut to the enclosing one and
    // each folder holds the next; this gives kMaxTvfsFolderDepth + 2 levels.
    for (int i = 0; i <= kMaxTvfsFolderDepth + 1; ++i) deep += name("d") + '\0' + "\xFF" + be32(0xFFFFFFFF);
    struct Case {
        const char* name;
        std::string table;
        std::string vfs;
        const char* error;
    } cases[] = {
        {"name past the table", name("a") + file_value(0) + "\x05" "abc", kOneSpanVfs, "a TVFS name runs past the table"},
        {"value past the table", name("a") + "\xFF\x00\x00", kOneSpanVfs, "a TVFS node value runs past the table"},
        {"file entry past the table", name("a") + file_value(10), kOneSpanVfs, "a TVFS file entry is past the table"},
        {"span past the table", name("a") + file_value(0), std::string("\x02", 1) + std::string(9, '\0'),
         "a TVFS span runs past the table"},
        {"container offset out of range", name("a") + file_value(0), std::string("\x01", 1) + std::string(8, '\0') + "\x01",
         "a TVFS container reference is out of range"},
        {"byte that starts no node part", name("a") + "\x80" + file_value(0), kOneSpanVfs, "a TVFS path node is malformed"},
        {"byte that starts no node part, first", std::string("\xFE", 1), kOneSpanVfs, "a TVFS path node is malformed"},
        {"folders too deep", deep, kOneSpanVfs, "TVFS folders nest too deeply"},
        {"path too long", std::string(40, '\x7E') + std::string(126 * 40, 'a'), kOneSpanVfs,
         "a TVFS path is longer than 4096 bytes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(walk(c.table, c.vfs).error, c.error) << c.name;
    }
}

// error may be null. The storage is returned even after a failure, so tests can check that no
// paths were added.
CascStorage parsed(const std::string& root, const NestedRoots& nested = {}, std::string* error = nullptr) {
    CascStorage storage;
    Status status = parse_tvfs(storage, root, "", nested);
    if (error) *error = status.error();
    return storage;
}

TEST(ParseTvfs, AddsLowerCasedPaths) {
    // The first two paths differ only in case and collapse into one entry, the later one's key
    // winning. Lowercasing also covers non-ASCII letters such as Ä and Ω.
    std::string root = tvfs_root_bytes({
        {"Units\\Human\\Footman.MDX", {test_key(1)}},
        {"units\\human\\footman.mdx", {test_key(2)}},
        {"Ä\\Ω.txt", {test_key(3), test_key(4)}},
    });
    std::string error;
    CascStorage storage = parsed(root, {}, &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(storage.files.size(), 2u);
    EXPECT_EQ(storage.files.at("units\\human\\footman.mdx"), std::vector<KeyPrefix>{test_key(2)});
    EXPECT_EQ(storage.files.at("ä\\ω.txt"), (std::vector<KeyPrefix>{test_key(3), test_key(4)}));
}

TEST(ParseTvfs, DamagedHeadersGiveTheirErrors) {
    std::string good = tvfs_root_bytes({{"a", {test_key(1)}}});
    // Overwrites one 4-byte big-endian header field; fields 16, 20 and 32 are the ones the cases
    // push past the tree's end, and byte 6 is the key size.
    auto with_field = [&](std::size_t at, std::uint32_t value) {
        std::string root = good;
        root.replace(at, 4, be32(value));
        return root;
    };
    std::string short_keys = good;
    short_keys[6] = 8;
    struct Case {
        const char* name;
        std::string root;
        const char* error;
    } cases[] = {
        {"37 bytes", good.substr(0, 37), "not a TVFS tree"},
        {"wrong magic", "TVFX" + good.substr(4), "not a TVFS tree"},
        {"path table past the tree", with_field(16, 1000), "a TVFS table runs past the tree"},
        {"VFS table past the tree", with_field(20, 0xFFFFFFFF), "a TVFS table runs past the tree"},
        {"container table past the tree", with_field(32, static_cast<std::uint32_t>(good.size())),
         "a TVFS table runs past the tree"},
        {"keys shorter than a prefix", short_keys, "a TVFS root has keys shorter than 9 bytes"},
        {"walk error", tvfs_root_from_tables("\x80", "", ""), "a TVFS path node is malformed"},
    };
    for (const Case& c : cases) {
        std::string error;
        CascStorage storage = parsed(c.root, {}, &error);
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(storage.files.empty()) << c.name;
    }
    std::string error;
    // Empty tables are a valid tree with no files and no error.
    EXPECT_EQ(parsed(tvfs_root_from_tables("", "", ""), {}, &error).files.size(), 0u);
    EXPECT_EQ(error, "");
}

TEST(ParseTvfs, NestedRootOutsideTheIndexIsLeftOut) {
    // The nested root's record is in no index: its entry adds nothing and the walk goes on.
    std::string root = tvfs_root_bytes({{"war3.w3mod\\", {test_key(5)}}, {"file", {test_key(1)}}});
    std::string error;
    CascStorage storage = parsed(root, {test_key(5)}, &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(storage.files.size(), 1u);
    EXPECT_TRUE(storage.files.contains("file"));
}

TEST(DecodeKeyPrefixHex, TakesTheFirstNineBytes) {
    KeyPrefix expected = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x0f};
    // Only the first 18 hex digits are decoded, in either case, and longer keys are accepted.
    // Fewer than 18 digits, a non-hex character, a leading "-", a space or non-ASCII bytes give no
    // prefix.
    EXPECT_EQ(decode_key_prefix_hex("0123456789abcdef0f"), expected);
    EXPECT_EQ(decode_key_prefix_hex("0123456789ABCDEF0F"), expected);
    EXPECT_EQ(decode_key_prefix_hex("0123456789abcdef0f00112233445566"), expected);
    EXPECT_EQ(decode_key_prefix_hex("0123456789abcdef+f"), expected);
    for (const char* bad : {"", "0123456789abcdef0", "0123456789abcdef0g", "-123456789abcdef0f", "0123456789abcdef f",
                            "0123456789abcdef\xc3\xa9"}) {
        EXPECT_EQ(decode_key_prefix_hex(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace tarvo
