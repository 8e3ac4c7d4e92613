/*
 * Tests reading a PE image's file version and size of image, both from bytes and from a file,
 * using images built by build_pe_image. Each test either builds a good image and checks that the
 * values come back, or shortens or damages it and checks that the reader gives none without
 * reading outside the buffer.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "support/pe_writer.h"
#include "platform/pe_image.h"
#include "support/temp_dir.h"

namespace tarvo::platform {
namespace {

using test::build_pe_image;
using test::PeImageOptions;

// Writes the value in host byte order at a byte offset; the vector must already hold four (or two)
// bytes from at onward.
void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }
void put_u16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); }

TEST(PeImage, ReadsTheVersionOfBothFormats) {
    // Runs once for PE32+ and once for PE32, whose optional headers differ; the part 65535 checks
    // that a value at its 16-bit maximum comes through whole.
    for (bool plus : {true, false}) {
        PeImageOptions image;
        image.version = FileVersion{2, 0, 65535, 7};
        image.pe32_plus = plus;
        image.size_of_image = 0x6000;
        std::vector<std::uint8_t> file = build_pe_image(image);
        EXPECT_EQ(parse_file_version(file), (FileVersion{2, 0, 65535, 7})) << plus;
        EXPECT_EQ(pe_size_of_image(file), 0x6000u) << plus;
    }
}

TEST(PeImage, NoVersionResourceGivesNone) {
    PeImageOptions image;
    image.version = std::nullopt;
    EXPECT_FALSE(parse_file_version(build_pe_image(image)));
    // Empty input and 64 zero bytes both give none from the readers.
    EXPECT_FALSE(parse_file_version(std::vector<std::uint8_t>{}));
    EXPECT_FALSE(pe_size_of_image(std::vector<std::uint8_t>(64)));
}

TEST(PeImage, EveryTruncatedFileIsReadSafely) {
    std::vector<std::uint8_t> file = build_pe_image();
    std::size_t needed = test::kPeVersionBlockOffset + 40 + 52;  // the whole version block
    // Every prefix from zero bytes up to eight past the block's end is tried, so the test fails if
    // the reader accepts a file one byte short of the block or needs a byte more.
    for (std::size_t length = 0; length <= needed + 8; ++length) {
        std::span<const std::uint8_t> prefix(file.data(), length);
        auto version = parse_file_version(prefix);
        if (length >= needed) {
            EXPECT_TRUE(version) << length;
        } else {
            EXPECT_FALSE(version) << length;
        }
    }
}

TEST(PeImage, DamagedFieldsGiveNone) {
    // Each case damages one field of a good file; the reader must refuse it
    // without reading outside the file.
    struct Case {
        const char* what;
        void (*damage)(std::vector<std::uint8_t>&);
    } cases[] = {
        {"dos magic", [](auto& b) { b[0] = 'X'; }},
        {"header offset far outside", [](auto& b) { put_u32(b, 0x3c, 0xFFFFFFF0u); }},
        {"pe signature", [](auto& b) { b[0x80] = 'X'; }},
        {"optional magic", [](auto& b) { put_u16(b, 0x98, 0x999); }},
        {"too many sections", [](auto& b) { put_u16(b, 0x86, 0xFFFF); }},
        {"no sections", [](auto& b) { put_u16(b, 0x86, 0); }},
        {"resource outside every section", [](auto& b) { put_u32(b, 0x98 + 112 + 16, 0x900000); }},
        {"type directory count past the section",
         [](auto& b) { put_u16(b, test::kPeResourceRva + 14, 0xFFFF); }},
        {"type entry not a directory", [](auto& b) { put_u32(b, test::kPeResourceRva + 20, 0x18); }},
        {"name directory far away",
         [](auto& b) { put_u32(b, test::kPeResourceRva + 20, 0x80000000u | 0x7FFFFF00u); }},
        {"data entry past the section", [](auto& b) { put_u32(b, test::kPeResourceRva + 0x30 + 20, 0xFF8); }},
        {"data size past the section", [](auto& b) { put_u32(b, test::kPeResourceRva + 0x4c, 0x2000); }},
        {"key without its zero", [](auto& b) {
             put_u16(b, test::kPeVersionBlockOffset, 30);
         }},
        {"value shorter than 24 bytes", [](auto& b) { put_u16(b, test::kPeVersionBlockOffset + 2, 23); }},
        {"block length cuts the value", [](auto& b) { put_u16(b, test::kPeVersionBlockOffset, 60); }},
    };
    // The offsets in the cases are places in the default image from build_pe_image, so a change to
    // its layout moves what each case damages.
    for (const Case& c : cases) {
        // A fresh image for each case keeps each damage on its own.
        std::vector<std::uint8_t> file = build_pe_image();
        c.damage(file);
        EXPECT_FALSE(parse_file_version(file)) << c.what;
    }
}

TEST(PeImage, ReadsTheVersionOfAFile) {
    test::TempDir dir;
    PeImageOptions image;
    image.version = FileVersion{1, 36, 2, 21179};
    // The image is written to a file and read back by path; a missing path and a directory both
    // give none.
    test::write_binary_file(dir.file("Warcraft III.exe"), build_pe_image(image));
    EXPECT_EQ(read_file_version(dir.file("Warcraft III.exe")), (FileVersion{1, 36, 2, 21179}));
    EXPECT_FALSE(read_file_version(dir.file("missing.exe")));
    EXPECT_FALSE(read_file_version(dir.path()));  // a directory
}

}  // namespace
}  // namespace tarvo::platform
