/*
 * Tests for the BLTE decoder: the whole-record decode, the piecewise decode that hands pieces to a
 * sink, and the single-block decode. Records are built by the storage builder helpers or by hand
 * from a raw header and table, which lets each size and mode field be damaged on its own. Most
 * cases run both decodes and expect the same output or the same error text.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "casc/blte.h"
#include "support/storage_builder.h"
#include "support/storage_sample.h"

namespace tarvo {
namespace {

using test::blte_record;
using test::blte_single;
using test::nested_block;
using test::plain_block;
using test::zlib_block;

// Writes the most significant byte first, so be32(36) gives 0, 0, 0, 0x24.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A header with a table of `count` entries of 24 bytes, blocks not included.
std::string table_header(std::uint32_t header_size, std::uint8_t format, std::uint32_t count) {
    // The 12-byte header is the magic, the header size, one format byte and a 24-bit block count;
    // substr(1) drops the count's high byte.
    return "BLTE" + be32(header_size) + static_cast<char>(format) + be32(count).substr(1);
}

// The piecewise decode, its pieces joined.
Result<std::string> decode_in_pieces(std::string_view record, std::size_t max_output = kMaxBlteOutput) {
    // Gathers every piece the sink receives, so the piecewise decode can be compared with
    // decode_blte on the same record.
    std::string joined;
    auto count = decode_blte_pieces(record, [&](std::string_view piece) {
        joined += piece;
        return Status{};
    }, max_output);
    if (!count) return make_error(count.error());
    // The count returned must equal the bytes the sink actually received.
    EXPECT_EQ(*count, joined.size());
    return joined;
}

// Covers one and many blocks, zlib with and without trailing bytes, nesting two deep, and records
// with no output at all.
TEST(Blte, DecodesPlainZlibAndNestedBlocks) {
    std::string text = test::sample_text(200000, 1);
    std::string inner = blte_record({plain_block("in"), nested_block(blte_single(plain_block("most")))});
    struct Case {
        const char* name;
        std::string record;
        std::string expected;
    } cases[] = {
        {"single plain block", blte_single(plain_block("rest of \0 record")), "rest of \0 record"},
        {"single zlib block", blte_single(zlib_block(text)), text},
        {"plain, zlib, plain", blte_record({plain_block("a"), zlib_block("bcd"), plain_block("e")}), "abcde"},
        {"40-byte table entries", blte_record({plain_block("x"), zlib_block("yz")}, 0x10), "xyz"},
        {"nested twice", blte_record({nested_block(inner), plain_block("!")}), "inmost!"},
        {"no blocks", table_header(12, 0x0F, 0), ""},
        {"empty plain payload", blte_single(plain_block("")), ""},
        {"bytes after the zlib stream", blte_single(zlib_block("abc") + "trailing"), "abc"},
    };
    // The piecewise decode must give exactly the same bytes as the whole-record decode for every
    // case.
    for (const Case& c : cases) {
        auto decoded = decode_blte(c.record);
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error();
        EXPECT_EQ(*decoded, c.expected) << c.name;
        auto pieces = decode_in_pieces(c.record);
        ASSERT_TRUE(pieces.ok()) << c.name << ": " << pieces.error();
        EXPECT_EQ(*pieces, c.expected) << c.name;
    }
}

TEST(Blte, DecodedSizeOfTheTableIsNotTrusted) {
    // The block claims 3 decoded bytes but inflates to 100; the stream decides.
    std::string block = zlib_block(std::string(100, 'q'));
    // The one entry has the block's real stored size, a claimed decoded size of 3 and 16 checksum
    // bytes, and the block follows at byte 36.
    std::string record = table_header(36, 0x0F, 1) + be32(static_cast<std::uint32_t>(block.size())) + be32(3) +
                         std::string(16, '\0') + block;
    auto decoded = decode_blte(record);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, std::string(100, 'q'));
}

// Each case stops at one check: magic, header size, table format, table bounds, block bounds,
// block mode, zlib stream or nested record.
TEST(Blte, DamagedRecordsGiveTheirErrors) {
    std::string zlib = zlib_block(test::sample_text(5000, 2));
    std::string corrupt = zlib;
    corrupt[10] = static_cast<char>(corrupt[10] ^ 0x55);
    corrupt[11] = static_cast<char>(corrupt[11] ^ 0xAA);
    struct Case {
        const char* name;
        std::string record;
        const char* error;
    } cases[] = {
        {"too short", std::string("BLTE\0\0\0", 7), "not a BLTE record"},
        {"wrong magic", std::string("BLTF\0\0\0\0N", 9), "not a BLTE record"},
        {"magic and zero header size only", std::string("BLTE\0\0\0\0", 8), "empty BLTE block"},
        {"header size with 8 bytes", "BLTE" + be32(12), "BLTE header runs past the record"},
        {"header size with 11 bytes", "BLTE" + be32(12) + std::string("\x0f\0\0", 3), "BLTE header runs past the record"},
        {"header size past the record", table_header(100, 0x0F, 0), "BLTE header runs past the record"},
        {"table format 0x11", table_header(12, 0x11, 0), "BLTE table format 0x11 is not known here"},
        {"table format 0x01", table_header(12, 0x01, 0), "BLTE table format 0x1 is not known here"},
        {"size fields past the record", table_header(12, 0x0F, 1) + be32(1), "BLTE block table runs past the record"},
        {"second entry past the record", table_header(36, 0x0F, 2) + be32(2) + be32(1) + std::string(16, '\0') + "Nx",
         "BLTE block table runs past the record"},
        {"block past the record", table_header(36, 0x0F, 1) + be32(5) + be32(5) + std::string(16, '\0') + "Nabc",
         "BLTE block runs past the record"},
        {"stored size 0", table_header(36, 0x0F, 1) + be32(0) + be32(0) + std::string(16, '\0'), "empty BLTE block"},
        {"encrypted block", blte_record({plain_block("a"), "E\x01\x02"}),
         "an encrypted BLTE block, which this reader has no keys for"},
        {"unknown mode", blte_single("Xdata"), "BLTE block encoding 'X'"},
        {"mode NUL", blte_single(std::string("\0data", 5)), "BLTE block encoding '\\0'"},
        {"mode 0x80", blte_single("\x80"), "BLTE block encoding '\\u{80}'"},
        {"mode quote", blte_single("'"), "BLTE block encoding '\\''"},
        {"mode e-acute", blte_single("\xe9"), "BLTE block encoding '\u00e9'"},
        {"corrupt zlib", blte_single(corrupt), "zlib block: corrupt deflate stream"},
        {"cut zlib", blte_single(zlib.substr(0, zlib.size() / 2)), "zlib block: incomplete deflate stream"},
        {"empty zlib", blte_single("Z"), "zlib block: incomplete deflate stream"},
        {"bad nested record", blte_single(nested_block("BLTX")), "not a BLTE record"},
    };
    // Both decodes must fail with identical text, so a change to one error path has to be made in
    // both.
    for (const Case& c : cases) {
        auto decoded = decode_blte(c.record);
        EXPECT_FALSE(decoded.ok()) << c.name;
        EXPECT_EQ(decoded.error(), c.error) << c.name;
        EXPECT_EQ(decode_in_pieces(c.record).error(), c.error) << c.name;
    }
}

TEST(Blte, LastEntryMayEndPastTheRecordOnceItsSizesFit) {
    // Only the two size fields of an entry must lie in the record, not its checksum.
    std::string record = table_header(20, 0x0F, 1) + be32(2) + be32(2) + "Nz";
    auto decoded = decode_blte(record);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, "z");
}

// The loop builds a record nested exactly kMaxBlteNesting deep, which still decodes; wrapping it
// once more goes past the limit.
TEST(Blte, NestingHasALimit) {
    std::string record = blte_single(plain_block("core"));
    for (int depth = 1; depth < kMaxBlteNesting; ++depth) record = blte_single(nested_block(record));
    auto decoded = decode_blte(record);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, "core");
    EXPECT_EQ(decode_blte(blte_single(nested_block(record))).error(), "BLTE records nest too deeply");
}

// The cap is inclusive: 1000 decoded bytes pass a cap of 1000 and fail one of 999.
TEST(Blte, OutputHasACap) {
    std::string zeros = blte_single(zlib_block(std::string(1000, '\0')));
    EXPECT_TRUE(decode_blte(zeros, 1000).ok());
    EXPECT_EQ(decode_blte(zeros, 999).error(), "a BLTE record decodes to more than 999 bytes");
    // A small record of many blocks that each inflate a lot stops at the cap too.
    std::vector<std::string> blocks(8, zlib_block(std::string(1 << 20, 'a')));
    // Eight blocks of 1 MiB would give 8 MiB, so the decode has to fail once the running total
    // passes 3 MiB.
    EXPECT_EQ(decode_blte(blte_record(blocks), 3u << 20).error(), "a BLTE record decodes to more than 3145728 bytes");
    EXPECT_EQ(decode_blte(blte_record({plain_block("abc"), plain_block("de")}), 4).error(),
              "a BLTE record decodes to more than 4 bytes");
    EXPECT_TRUE(decode_in_pieces(zeros, 1000).ok());
    EXPECT_EQ(decode_in_pieces(zeros, 999).error(), "a BLTE record decodes to more than 999 bytes");
    EXPECT_EQ(decode_in_pieces(blte_record(blocks), 3u << 20).error(), "a BLTE record decodes to more than 3145728 bytes");
    EXPECT_EQ(decode_in_pieces(blte_record({plain_block("abc"), plain_block("de")}), 4).error(),
              "a BLTE record decodes to more than 4 bytes");
}

// A single zlib block that inflates to 3 MiB must reach the sink in several pieces, none of them
// larger than kBltePieceBytes.
TEST(Blte, APiecewiseDecodeHoldsOnePieceAtATime) {
    // 3 MiB inflated from one small block, then a stored block, nested.
    std::string big(3u << 20, 'z');
    std::string record = blte_record({zlib_block(big), nested_block(blte_single(plain_block("tail")))});
    std::size_t largest = 0;
    std::string joined;
    auto count = decode_blte_pieces(record, [&](std::string_view piece) {
        largest = std::max(largest, piece.size());
        joined += piece;
        return Status{};
    }, kMaxBlteOutput);
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(joined, big + "tail");
    // The bound holds for every piece, the plain block nested after the zlib block included.
    EXPECT_LE(largest, kBltePieceBytes);

    // The cap counts what earlier records of the file gave; a sink's error ends the decode.
    std::string zeros = blte_single(zlib_block(std::string(1000, '\0')));
    auto ignore = [](std::string_view) { return Status{}; };
    // 500 earlier bytes plus 1000 decoded make 1500, which the cap allows, and the result is that
    // running total. Starting from 501 gives 1501, which goes past it.
    EXPECT_EQ(decode_blte_pieces(zeros, ignore, 1500, 500).value_or(0), 1500u);
    EXPECT_EQ(decode_blte_pieces(zeros, ignore, 1500, 501).error(), "a BLTE record decodes to more than 1500 bytes");
    EXPECT_EQ(decode_blte_pieces(zeros, [](std::string_view) { return Status{make_error("full")}; }, 2000).error(),
              "full");
}

// A bare block is its one mode byte followed by the payload, with no BLTE header.
TEST(Blte, DecodesOneBlock) {
    EXPECT_EQ(decode_blte_block("Nabc").value_or("?"), "abc");
    EXPECT_EQ(decode_blte_block(zlib_block("hello")).value_or("?"), "hello");
    EXPECT_EQ(decode_blte_block("").error(), "empty BLTE block");
    EXPECT_EQ(decode_blte_block("E").error(), "an encrypted BLTE block, which this reader has no keys for");
}

}  // namespace
}  // namespace tarvo
