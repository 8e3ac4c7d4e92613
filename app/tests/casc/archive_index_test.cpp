/*
 * Tests for loading the .idx tables of an archive directory into an ArchiveIndex, and for reading
 * encoded records out of the data.NNN archives they point to. Index and archive bytes come from
 * the storage builder helpers and are written into a fresh temporary directory per test. Some
 * tests then damage chosen header or entry bytes, to pin the exact error text or the fallback each
 * damaged field gets.
 */
#include <gtest/gtest.h>

#include "casc/archive_index.h"
#include "support/storage_builder.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::archive_entry_bytes;
using test::blte_single;
using test::IndexEntry;
using test::index_file_bytes;
using test::plain_block;
using test::TempDir;
using test::test_key;
using test::write_file;

// An index file for the given entries with its entry area length replaced.
std::string with_area_length(std::string file, std::uint32_t length) {
    // The length is stored little-endian in bytes 32 to 35, so a length of 36 writes 0x24, 0, 0,
    // 0.
    for (int i = 0; i < 4; ++i) file[32 + i] = static_cast<char>(length >> (8 * i));
    return file;
}

// Each test gets its own temporary directory, so index and archive files from one test never reach
// another.
class ArchiveIndexTest : public ::testing::Test {
protected:
    TempDir temp;
    std::filesystem::path dir{temp.path()};

    void write(const std::string& name, const std::string& bytes) { write_file(dir / name, bytes); }

    // A failed load is reported with its error, and the test then goes on with an empty index
    // rather than stopping.
    ArchiveIndex load() {
        auto index = load_archive_index(dir);
        EXPECT_TRUE(index.ok()) << index.error();
        return index.ok() ? *index : ArchiveIndex{};
    }
};

// Buckets come from the first two characters of the name. In bucket 00, version 0b beats 0a, so
// key 1 lands at archive 2, offset 20. In bucket 01, 0f beats 02, so key 3 is dropped and the
// index has 2 keys.
TEST_F(ArchiveIndexTest, HighestVersionOfEachBucketWins) {
    KeyPrefix key = test_key(1);
    write("000000000a.idx", index_file_bytes({{key, 1, 10, 0}}));
    write("000000000b.idx", index_file_bytes({{key, 2, 20, 0}}));
    write("010000000f.idx", index_file_bytes({{test_key(2), 3, 30, 0}}));
    write("0100000002.idx", index_file_bytes({{test_key(3), 3, 30, 0}}));
    ArchiveIndex index = load();
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index.at(key).archive, 2);
    EXPECT_EQ(index.at(key).offset, 20u);
    EXPECT_TRUE(index.contains(test_key(2)));
}

// Both files name version 10 of bucket 00, so the tie is settled by name order, and the lowercase
// file, with archive 7, is the one kept.
TEST_F(ArchiveIndexTest, EqualVersionsTakeTheOneListedLater) {
    // "0A" and "0a" are the same version; by name "000000000a" sorts after "000000000A".
    KeyPrefix key = test_key(1);
    write("000000000a.idx", index_file_bytes({{key, 7, 0, 0}}));
    write("000000000A.idx", index_file_bytes({{key, 5, 0, 0}}));
    EXPECT_EQ(load().at(key).archive, 7);
}

// Each broken file fails on one count: an uppercase extension, nine or eleven name characters, a
// trailing suffix, or no .idx at all. With none of them taken, the directory holds no tables.
TEST_F(ArchiveIndexTest, OnlyIndexFileNamesCount) {
    std::string broken = "not an index";
    write("0000000001.IDX", broken);
    write("000000001.idx", broken);
    write("00000000001.idx", broken);
    write("0000000001.idx.bak", broken);
    write("data.000", broken);
    EXPECT_EQ(load_archive_index(dir).error(), "no .idx tables in " + dir.string());

    // A version that is not hexadecimal is version 0 and still a candidate; "+" is a sign.
    write("00zzzzzzzz.idx", index_file_bytes({{test_key(1), 1, 0, 0}}));
    // Read as a signed number, "+0000001" is version 1, which beats version 0 of "0100000000" in
    // bucket 01, so only key 2 of that bucket stays.
    write("01+0000001.idx", index_file_bytes({{test_key(2), 2, 0, 0}}));
    write("0100000000.idx", index_file_bytes({{test_key(3), 3, 0, 0}}));
    ArchiveIndex index = load();
    EXPECT_TRUE(index.contains(test_key(1)));
    EXPECT_TRUE(index.contains(test_key(2)));
    EXPECT_FALSE(index.contains(test_key(3)));
}

// The header is 40 bytes and each entry 18. An area of 36 holds two entries, an area of 1000 is
// cut to the four the file has, and 17 spare bytes after three entries make no fourth.
TEST_F(ArchiveIndexTest, EntryAreaLengthIsCutToTheFile) {
    std::vector<IndexEntry> entries;
    for (int i = 0; i < 4; ++i) entries.push_back({test_key(i), 0, static_cast<std::uint32_t>(i), 0});
    std::string four = index_file_bytes(entries);
    struct Case {
        const char* name;
        std::string file;
        std::size_t count;
    } cases[] = {
        {"header only", four.substr(0, 40), 0},
        {"area length 0", with_area_length(four, 0), 0},
        {"area of two entries", with_area_length(four, 36), 2},
        {"area longer than the file", with_area_length(four, 1000), 4},
        {"17 spare bytes", four.substr(0, 40 + 18 * 3 + 17), 3},
    };
    // Each case rewrites the same file name, so only one table is loaded at a time.
    for (const Case& c : cases) {
        write("0000000001.idx", c.file);
        EXPECT_EQ(load().size(), c.count) << c.name;
    }
}

// When one table lists a key twice, the first entry is kept and the later one is ignored, all of
// its fields included.
TEST_F(ArchiveIndexTest, FirstEntryOfAKeyStays) {
    write("0000000001.idx", index_file_bytes({{test_key(1), 1, 100, 7}, {test_key(1), 2, 200, 8}}));
    ArchiveLocation location = load().at(test_key(1));
    EXPECT_EQ(location.archive, 1);
    EXPECT_EQ(location.offset, 100u);
    EXPECT_EQ(location.size, 7u);
}

TEST_F(ArchiveIndexTest, LocationIsSplitAtTheOffsetBits) {
    // With 30 offset bits, 3 x 2^30 + 16 is archive 3, offset 16; with 0 bits the
    // archive is the low 16 bits; high bits past a u16 archive are dropped.
    std::string file = index_file_bytes({{test_key(1), 3, 16, 0}}, 30);
    write("0000000001.idx", file);
    EXPECT_EQ(load().at(test_key(1)).archive, 3);
    EXPECT_EQ(load().at(test_key(1)).offset, 16u);

    // 0xC0 has none of its low six bits set, so the whole value 3 x 2^30 + 16 becomes the archive,
    // and its low 16 bits give 16.
    file[15] = static_cast<char>(0xC0);  // only the low 6 bits count: 0 offset bits
    write("0000000001.idx", file);
    ArchiveLocation location = load().at(test_key(1));
    EXPECT_EQ(location.archive, 16);
    EXPECT_EQ(location.offset, 0u);

    write("0000000001.idx", index_file_bytes({{test_key(1), 0, 0, 0}}, 0));
    // With 8 offset bits, the five location bytes after the nine key bytes are all set: the offset
    // takes the low 8 bits (0xFF), and the 32 archive bits are cut to 0xFFFF.
    std::string wide = index_file_bytes({{test_key(1), 0, 0, 0}}, 8);
    for (int i = 0; i < 5; ++i) wide[40 + 9 + i] = static_cast<char>(0xFF);
    write("0000000001.idx", wide);
    location = load().at(test_key(1));
    EXPECT_EQ(location.archive, 0xFFFF);
    EXPECT_EQ(location.offset, 0xFFu);
}

// Damage in any single index file fails the whole load, and the error names that file's path.
TEST_F(ArchiveIndexTest, DamagedIndexFilesFailTheLoad) {
    std::string path = (dir / "0000000001.idx").string();
    write("0000000001.idx", std::string(39, '\0'));
    EXPECT_EQ(load_archive_index(dir).error(), path + " is too short for an index");

    std::string file = index_file_bytes({});
    // The message lists byte 14, then 13, then 12.
    file[12] = 4;
    file[13] = 5;
    file[14] = 16;
    write("0000000001.idx", file);
    EXPECT_EQ(load_archive_index(dir).error(), path + ": unexpected entry shape 16/5/4");

    std::filesystem::remove(dir / "0000000001.idx");
    // A directory with an index name still counts as a table, and its read error comes from the
    // system's text.
    std::filesystem::create_directory(dir / "0000000001.idx");
    EXPECT_EQ(load_archive_index(dir).error(), path + ": Is a directory");

    EXPECT_EQ(load_archive_index(dir / "missing").error(), (dir / "missing").string() + ": No such file or directory");
}

// The index points at archive 3, offset 16, past the 16 filler bytes, so the reader must open
// data.003 and seek to that offset.
TEST_F(ArchiveIndexTest, ReadsARecordFromItsArchive) {
    KeyPrefix key = test_key(1);
    write("data.003", std::string(16, 'x') + archive_entry_bytes(key, blte_single(plain_block("content"))));
    write("0000000001.idx", index_file_bytes({{key, 3, 16, 0}}, 30));
    ArchiveIndex index = load();
    auto content = read_encoded_file(dir, index, key);
    ASSERT_TRUE(content.ok()) << content.error();
    EXPECT_EQ(*content, "content");
}

// Archive numbers are zero-padded to three digits (42 becomes data.042), and longer numbers such
// as 1000 are written in full.
TEST_F(ArchiveIndexTest, ArchiveNamesHaveAtLeastThreeDigits) {
    write("data.1000", archive_entry_bytes(test_key(1), blte_single(plain_block("big"))));
    write("data.042", archive_entry_bytes(test_key(2), blte_single(plain_block("mid"))));
    write("0000000001.idx", index_file_bytes({{test_key(1), 1000, 0, 0}, {test_key(2), 42, 0, 0}}));
    ArchiveIndex index = load();
    EXPECT_EQ(read_encoded_file(dir, index, test_key(1)).value_or("?"), "big");
    EXPECT_EQ(read_encoded_file(dir, index, test_key(2)).value_or("?"), "mid");
}

// An archive record carries a 30-byte header, and its total size is stored little-endian at bytes
// 16 to 19.
TEST_F(ArchiveIndexTest, DamagedRecordsGiveTheirErrors) {
    KeyPrefix key = test_key(1);
    std::string good = archive_entry_bytes(key, blte_single(plain_block("content")));
    auto with_total = [&](std::uint32_t total) {
        std::string entry = good;
        // A total of exactly 30 leaves an empty body, which is not BLTE. A total of 29 is smaller
        // than the header and is reported as a record not in this install.
        for (int i = 0; i < 4; ++i) entry[16 + i] = static_cast<char>(total >> (8 * i));
        return entry;
    };
    struct Case {
        const char* name;
        std::string archive;
        std::string error;
    } cases[] = {
        {"total size 30: empty body", with_total(30), "not a BLTE record"},
        {"total size 29", with_total(29), "record " + key_prefix_hex(key) + " is not in this install"},
        {"ends inside the header", good.substr(0, 29), "unexpected end of file"},
        {"ends inside the body", good.substr(0, good.size() - 1), "unexpected end of file"},
        {"size far past the archive", with_total(0xFFFFFFFF), "unexpected end of file"},
        {"not BLTE", archive_entry_bytes(key, "plain bytes"), "not a BLTE record"},
    };
    write("0000000001.idx", index_file_bytes({{key, 0, 0, 0}}));
    ArchiveIndex index = load();
    for (const Case& c : cases) {
        write("data.000", c.archive);
        EXPECT_EQ(read_encoded_file(dir, index, key).error(), c.error) << c.name;
    }

    // A key missing from the index fails before any archive is opened, and a missing archive file
    // gives the system's error for its path.
    EXPECT_EQ(read_encoded_file(dir, index, test_key(9)).error(), "key " + key_prefix_hex(test_key(9)) + " is in no index");
    EXPECT_EQ(read_encoded_file(dir, ArchiveIndex{}, key).error(), "key " + key_prefix_hex(key) + " is in no index");
    std::filesystem::remove(dir / "data.000");
    EXPECT_EQ(read_encoded_file(dir, index, key).error(), (dir / "data.000").string() + ": No such file or directory");
}

// Each of the nine bytes becomes two lowercase hex digits, leading zeros kept.
TEST(KeyPrefixText, IsEighteenLowerCaseDigits) {
    KeyPrefix key = {0x00, 0x01, 0xAB, 0xCD, 0xEF, 0x10, 0x99, 0xFF, 0x7E};
    EXPECT_EQ(key_prefix_hex(key), "0001abcdef1099ff7e");
}

}  // namespace
}  // namespace tarvo
