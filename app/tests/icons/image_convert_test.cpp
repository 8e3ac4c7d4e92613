/*
 * Checks that convert_image_to_png and decode_image turn DDS files (DXT1, DXT3, DXT5 and
 * extended-header BC1 and BC3), PNG files and BMP files into PNGs of the same pixels. It also
 * checks that they refuse other formats, malformed files and oversized images. Test images come
 * from builders in support/game_images, and the output is checked by decoding it with a reference
 * decoder. largest_allocation tracks the biggest single allocation between resets, so the refusal
 * tests can show that no buffer of 1 MiB or more was made.
 */
#include "icons/image_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "icons/png_codec.h"
#include "largest_allocation.h"
#include "support/game_images.h"

namespace tarvo {
namespace {

using test::Rgba8;

// kRed and kBlue are RGB565 endpoints. kIndices0123 is read two bits per pixel from the low end;
// 0xE4 is 11 10 01 00, so indices 0, 1, 2, 3 repeat along each row.
constexpr std::uint16_t kRed = 0xF800, kBlue = 0x001F;
constexpr Rgba8 red{255, 0, 0, 255}, blue{0, 0, 255, 255};

// Pixel i of a block uses index (i % 4): the first row shows the four
// palette entries, and so does every other row.
constexpr std::uint32_t kIndices0123 = 0xE4E4E4E4u;

struct Expected {
    int width;
    int height;
    std::vector<std::pair<int, Rgba8>> pixels;  // pixel number -> colour
};

struct CodecCase {
    const char* label;
    std::string file;
    Expected expected;
};

// DXT5 alpha indices take three bits each from the low end, so 0x3A gives 2, 7, 0. With 200 above
// 100, step 2 is (6*200+100)/7 = 185 and step 7 is (200+6*100)/7 = 114. With 100 below 200, the
// six-step mode applies: 6 and 7 mean 0 and 255, and 0x02 gives (4*100+200)/5 = 120. In DXT3 the
// alpha word 0x8F gives pixel 0 a 15 (255) and pixel 1 an 8 (136).
std::vector<CodecCase> codec_cases() {
    std::vector<Rgba8> palette = {{10, 20, 30, 0}, {200, 100, 50, 128}, {1, 2, 3, 255}};
    std::vector<Rgba8> bmp_pixels = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0},
                                     {9, 8, 7, 255},   {1, 2, 3, 4},     {250, 251, 252, 253}};
    // Two DXT1 blocks across, one down: the right one is cropped to one column.
    std::string two_blocks = test::dxt_colour_block(kRed, kBlue, 0) + test::dxt_colour_block(kBlue, kRed, 0);
    // With the first endpoint above the second, entries 2 and 3 are two-thirds blends: (2*255+0)/3
    // = 170 red and 85 blue. With the endpoints swapped, the three-colour mode gives the average
    // 127, and index 3 is transparent black. DXT3 uses four colours in either order. At width 5
    // only column 4 of the right block is kept, so pixels 4, 9 and 14 are blue. A 24-bit BMP gets
    // alpha 255.
    return {
        {"DXT1 with four colours", test::dds_file(4, 4, "DXT1", test::dxt_colour_block(kRed, kBlue, kIndices0123)),
         {4, 4, {{0, red}, {1, blue}, {2, {170, 0, 85, 255}}, {3, {85, 0, 170, 255}}, {15, {85, 0, 170, 255}}}}},
        {"DXT1 with three colours and transparent black",
         test::dds_file(4, 4, "DXT1", test::dxt_colour_block(kBlue, kRed, kIndices0123)),
         {4, 4, {{0, blue}, {1, red}, {2, {127, 0, 127, 255}}, {3, {0, 0, 0, 0}}}}},
        {"DXT3 alpha and always four colours",
         test::dds_file(4, 4, "DXT3", test::dxt3_block(0x000000000000008Full, kBlue, kRed, kIndices0123)),
         {4, 4, {{0, {0, 0, 255, 255}}, {1, {255, 0, 0, 136}}, {2, {85, 0, 170, 0}}, {3, {170, 0, 85, 0}}}}},
        {"DXT5 with eight alpha steps",
         test::dds_file(4, 4, "DXT5", test::dxt5_block(200, 100, 0x3A, kRed, kBlue, 0)),  // indices 2, 7, 0
         {4, 4, {{0, {255, 0, 0, 185}}, {1, {255, 0, 0, 114}}, {2, {255, 0, 0, 200}}}}},
        {"DXT5 with six alpha steps, 0 and 255",
         test::dds_file(4, 4, "DXT5", test::dxt5_block(100, 200, 0x3E, kRed, kBlue, 0)),  // indices 6, 7, 0
         {4, 4, {{0, {255, 0, 0, 0}}, {1, {255, 0, 0, 255}}, {2, {255, 0, 0, 100}}}}},
        {"DXT5 six-step middle value", test::dds_file(4, 4, "DXT5", test::dxt5_block(100, 200, 0x02, kRed, kBlue, 0)),
         {4, 4, {{0, {255, 0, 0, 120}}}}},
        {"5 by 3 is cropped from two blocks", test::dds_file(5, 3, "DXT1", two_blocks),
         {5, 3, {{0, red}, {3, red}, {4, blue}, {9, blue}, {14, blue}}}},
        {"extended header BC1", test::dds_dx10_file(4, 4, 71, test::dxt_colour_block(kRed, kBlue, kIndices0123)),
         {4, 4, {{1, blue}}}},
        {"extended header BC3", test::dds_dx10_file(4, 4, 78, test::dxt5_block(200, 100, 0x3A, kRed, kBlue, 0)),
         {4, 4, {{0, {255, 0, 0, 185}}}}},
        {"PNG palette with transparency", test::palette_png(3, 1, palette, {0, 1, 2}),
         {3, 1, {{0, palette[0]}, {1, palette[1]}, {2, palette[2]}}}},
        {"BMP of 24 bits", test::bmp_file(3, 2, 24, bmp_pixels),
         {3, 2, {{0, {255, 0, 0, 255}}, {1, {0, 255, 0, 255}}, {5, {250, 251, 252, 255}}}}},
        {"BMP of 32 bits", test::bmp_file(3, 2, 32, bmp_pixels),
         {3, 2, {{0, bmp_pixels[0]}, {1, bmp_pixels[1]}, {2, bmp_pixels[2]}, {5, bmp_pixels[5]}}}},
    };
}

TEST(ImageConversion, DecodedImagesBecomePngsOfTheSamePixels) {
    for (const CodecCase& test : codec_cases()) {
        SCOPED_TRACE(test.label);
        std::optional<std::string> png = convert_image_to_png(test.file);
        ASSERT_TRUE(png.has_value());
        test::ReferenceImage image = test::decode_reference_png(*png);
        ASSERT_EQ(image.width, test.expected.width);
        ASSERT_EQ(image.height, test.expected.height);
        for (const auto& [index, colour] : test.expected.pixels) {
            SCOPED_TRACE(index);
            EXPECT_EQ(image.pixels.at(static_cast<std::size_t>(index)), colour);
        }
    }
}

TEST(ImageConversion, ChannelLayoutFollowsTheDecoder) {
    std::vector<Rgba8> pixels(4, Rgba8{1, 2, 3, 255});
    // A 24-bit BMP has no alpha and becomes a three-channel PNG, while DXT input becomes four
    // channels.
    EXPECT_EQ(test::decode_reference_png(*convert_image_to_png(test::bmp_file(2, 2, 24, pixels))).channels, 3);
    EXPECT_EQ(test::decode_reference_png(*convert_image_to_png(test::dds_file(4, 4, "DXT1", std::string(8, '\0')))).channels, 4);
}

TEST(ImageConversion, OtherFormatsAndLyingSizesFailWithoutALargeAllocation) {
    std::string block = test::dxt_colour_block(kRed, kBlue, 0);
    std::string huge = test::dds_file(60000, 60000, "DXT1", std::string(64, '\0'));
    // 16385 is above the side cap. The data holds all 4097 blocks of 8 bytes, so only the cap can
    // refuse this file.
    std::string capped = test::dds_file(16385, 4, "DXT1", std::string(4097 * 8, '\0'));
    std::string bmp = test::bmp_file(2, 2, 24, std::vector<Rgba8>(4));
    std::string bmp_huge = bmp;
    bmp_huge[18] = '\x60';  // width 0xEA60 = 60000 in the same bytes
    bmp_huge[19] = '\xEA';
    std::string bmp_long = bmp;
    bmp_long[18] = '\xE8';  // 1000 columns: rows the file does not hold
    bmp_long[19] = '\x03';
    std::string bmp_core_header = bmp.substr(0, 14) + std::string("\x34\0\0\0", 4) + bmp.substr(18);  // 52: not a BMP to stb
    struct Case {
        const char* label;
        std::string file;
    };
    const Case cases[] = {
        {"BLP", test::blp_file()},
        {"TGA", test::tga_file(4, 4)},
        {"truncated DDS", test::dds_file(8, 8, "DXT1", block + block + block)},
        {"DDS header cut short", test::dds_file(4, 4, "DXT1", block).substr(0, 100)},
        {"DDS claiming 60000x60000 in 64 bytes", huge},
        {"DDS 60000x60000 header alone", huge.substr(0, 64)},
        {"DDS side above the cap", capped},
        {"DDS of another kind", test::dds_file(4, 4, "ATI2", block + block)},
        {"DDS extended header of another format", test::dds_dx10_file(4, 4, 98, block + block)},
        {"DDS of width 0", test::dds_file(0, 4, "DXT1", block)},
        {"BMP claiming 60000 columns", bmp_huge},
        {"BMP claiming more rows than it holds", bmp_long},
        {"BMP with a header stb_image does not know", bmp_core_header},
        {"PNG cut short", test::palette_png(3, 1, {{1, 2, 3, 4}}, {0, 0, 0}).substr(0, 40)},
        {"empty", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        test::reset_largest_allocation();
        EXPECT_EQ(convert_image_to_png(test.file), std::nullopt);
        // No refusal may allocate 1 MiB or more, so sizes must be checked against the data before
        // any pixel buffer is made.
        EXPECT_LT(test::largest_allocation(), 1u << 20);
    }
}

TEST(ImageConversion, ThePixelBudgetIsCheckedBeforeThePixelsAreAllocated) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        bool decoded;
    } cases[] = {
        {2048, 2048, true}, {2052, 2048, false}, {16384, 256, true}, {16384, 260, false}, {4, 16384, true},
    };
    // The budget sits at 2048 * 2048 = 4194304 pixels. 16384 by 256 has the same count and
    // decodes, while one more block column or row, as in 2052 by 2048 or 16384 by 260, fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // DXT1 stores 8 bytes per 4 by 4 block, so each file holds exactly the data its header
        // claims.
        std::size_t blocks = std::size_t{c.width / 4} * (c.height / 4);
        std::string dds = test::dds_file(c.width, c.height, "DXT1", std::string(blocks * 8, '\0'));
        test::reset_largest_allocation();
        EXPECT_EQ(decode_image(dds).has_value(), c.decoded);
        // Only refusals are bounded; a decoded image of 4194304 pixels needs its full buffer.
        if (!c.decoded) {
            EXPECT_LT(test::largest_allocation(), 1u << 20);
        }
    }
    // A PNG of 16384 x 16384 whose length makes its size believable.
    std::string png = test::blank_grey_png(16384, 16384, 1u << 20);
    test::reset_largest_allocation();
    EXPECT_FALSE(decode_image(png).has_value());
    EXPECT_LT(test::largest_allocation(), 1u << 20);
    EXPECT_TRUE(decode_image(test::blank_grey_png(2048, 2048, 16u << 10)).has_value());
}

TEST(PngEncoding, RefusesPixelsThatDoNotMatchTheSize) {
    DecodedImage image{2, 2, 4, std::vector<std::uint8_t>(15)};
    // 2 by 2 pixels of 4 channels need 16 bytes, so 15 bytes are refused.
    EXPECT_EQ(encode_png(image), std::nullopt);
    image.pixels.resize(16);
    EXPECT_TRUE(encode_png(image).has_value());
}

}  // namespace
}  // namespace tarvo
