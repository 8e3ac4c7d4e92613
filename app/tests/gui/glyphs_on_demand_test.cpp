// Characters that frames draw and the atlas lacks, with the stand-in system
// font: a glyph added on demand is the glyph a full build makes; names of the
// other script and rare ideographs draw their own glyphs from the frame after
// the one that met them; a character that no font holds is asked for once;
// English takes only what DejaVu Sans holds until a CJK font was installed;
// a full reserve grows the atlas once, without drawing anything again; and
// the atlas stays within the texture limit.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_truetype.h>

#include "common/utf8.h"
#include "support/headless_gui.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using test::HeadlessGui;

const fs::path kLatin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";  // fonts-dejavu-core
const fs::path kCjk = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";     // fonts-wqy-microhei

const ImFontGlyph* glyph_of(FontSize size, char32_t code_point) {
    return window_font(size)->FindGlyphNoFallback(static_cast<ImWchar>(code_point));
}
const ImFontGlyph* body_glyph(char32_t code_point) { return glyph_of(FontSize::body, code_point); }

// The glyph's coverage in atlas pixels of that width and height, row by row.
std::vector<unsigned char> glyph_pixels(const ImFontGlyph& glyph, const unsigned char* pixels, int width, int height) {
    const int x0 = static_cast<int>(std::lround(glyph.U0 * width)), x1 = static_cast<int>(std::lround(glyph.U1 * width));
    const int y0 = static_cast<int>(std::lround(glyph.V0 * height)), y1 = static_cast<int>(std::lround(glyph.V1 * height));
    std::vector<unsigned char> coverage;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) coverage.push_back(pixels[y * width + x]);
    }
    return coverage;
}

std::vector<unsigned char> glyph_pixels(const GlyphCache& cache, const ImFontGlyph& glyph) {
    return glyph_pixels(glyph, cache.pixels().data(), cache.width(), cache.height());
}

// Every character of the text is in the body font, and none is drawn like U+FFFD.
bool body_draws(const GlyphCache& cache, std::string_view text) {
    const ImFontGlyph* fallback = body_glyph(0xFFFD);
    if (!fallback) return false;
    for (std::size_t at = 0; at < text.size();) {
        const ImFontGlyph* glyph = body_glyph(next_code_point(text, at));
        if (!glyph) return false;
        if (glyph != fallback && glyph_pixels(cache, *glyph) == glyph_pixels(cache, *fallback)) return false;
    }
    return true;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool font_holds(const std::string& bytes, char32_t code_point) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    stbtt_fontinfo info{};
    if (!stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0))) return false;
    return stbtt_FindGlyphIndex(&info, static_cast<int>(code_point)) != 0;
}

class GlyphsOnDemand : public ::testing::Test {
protected:
    GlyphsOnDemand() {
        app.first_run = false;
        EXPECT_TRUE(fs::exists(kCjk)) << "fonts-wqy-microhei is needed";
    }

    void set_language(Lang lang) { app.app_settings->lock()->language = lang; }
    bool draws(std::string_view text) { return body_draws(gui.fonts().cache(), text); }

    // Frames until the toolkit's clock passed `seconds`; how many of them changed the atlas.
    int changes_during(double seconds) {
        int changes = 0;
        const double until = ImGui::GetTime() + seconds;
        while (ImGui::GetTime() < until) {
            gui.frame(app);
            changes += gui.last_font_change() != FontChange::none ? 1 : 0;
        }
        return changes;
    }

    test::TempDir home;
    GuiApp app = test::make_gui_app(home.file("tarvo.db"));
    HeadlessGui gui{FontSearch{"", {kCjk}}};
};

// The same glyph from a full build of the toolkit: the font at that size with
// the system font merged behind it, as the atlas was built before glyphs
// came one by one.
struct BuiltGlyph {
    ImFontGlyph glyph;
    std::vector<unsigned char> pixels;
};

BuiltGlyph glyph_of_a_full_build(const std::string& latin, const std::string& cjk, float pixels, char32_t code_point) {
    ImFontAtlas atlas;
    const ImWchar latin_ranges[] = {0x20, 0x7E, 0};
    const ImWchar wanted[] = {static_cast<ImWchar>(code_point), static_cast<ImWchar>(code_point), 0};
    ImFontConfig own;
    own.FontDataOwnedByAtlas = false;
    const bool from_latin = font_holds(latin, code_point);
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<char*>(latin.data()), static_cast<int>(latin.size()), pixels,
                                              &own, from_latin ? wanted : latin_ranges);
    if (!from_latin) {
        ImFontConfig merged;
        merged.FontDataOwnedByAtlas = false;
        merged.MergeMode = true;
        merged.OversampleH = 1;
        merged.PixelSnapH = true;
        atlas.AddFontFromMemoryTTF(const_cast<char*>(cjk.data()), static_cast<int>(cjk.size()), pixels, &merged, wanted);
    }
    atlas.Build();
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(code_point));
    if (!glyph) return {};
    return {*glyph, glyph_pixels(*glyph, atlas.TexPixelsAlpha8, atlas.TexWidth, atlas.TexHeight)};
}

TEST_F(GlyphsOnDemand, AGlyphAddedOnDemandIsTheGlyphOfAFullBuild) {
    const std::string latin = file_bytes(kLatin), cjk = file_bytes(kCjk);
    struct Case {
        Lang lang;
        const char* tag;
        char32_t code_point;
    } cases[] = {
        {Lang::zh_hans, "娜#1", U'娜'},  // from the system font, drawn once across
        {Lang::zh_hans, "一#1", U'一'},  // a glyph much flatter than the row
        {Lang::ko, "흑#1", U'흑'},
        {Lang::ko, "娜#1", U'娜'},  // the other script under Korean
        {Lang::en, "Ա#1", U'Ա'},    // from DejaVu Sans, oversampled three times across
        {Lang::en, "★", U'★'},
    };
    for (float scale : {1.0f, 2.0f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.tag) + " at scale " + std::to_string(scale));
            HeadlessGui window(FontSearch{"", {kCjk}});
            window.set_content_scale(scale);
            app.fonts_language.reset();
            set_language(c.lang);
            app.tag_text = c.tag;
            window.frame(app);
            window.frame(app);
            const ImFontGlyph* added = body_glyph(c.code_point);
            ASSERT_TRUE(added);
            const BuiltGlyph built = glyph_of_a_full_build(latin, cjk, 16 * scale, c.code_point);
            EXPECT_EQ(added->AdvanceX, built.glyph.AdvanceX);
            EXPECT_EQ(added->X0, built.glyph.X0);
            EXPECT_EQ(added->X1, built.glyph.X1);
            EXPECT_EQ(added->Y0, built.glyph.Y0);
            EXPECT_EQ(added->Y1, built.glyph.Y1);
            EXPECT_EQ(glyph_pixels(window.fonts().cache(), *added), built.pixels);
            EXPECT_FALSE(built.pixels.empty());
        }
    }
}

TEST_F(GlyphsOnDemand, NamesOfTheOtherScriptAndRareCharactersDrawTheirOwnGlyphsTheFrameAfter) {
    struct Case {
        Lang lang;
        std::string tag;       // the battle-tag field
        std::string opponent;  // a row of the history window, when not empty
        std::string drawn;     // its characters that the first build lacks
    } cases[] = {
        {Lang::zh_hans, "娜#1", "", "娜"},
        {Lang::zh_hans, "흑#1", "", "흑"},  // Hangul
        {Lang::ko, "张#1", "", "张"},
        {Lang::ko, "娜#1", "", "娜"},
        {Lang::zh_hans, "", "安娜#7 흑요석#2", "娜흑요석"},
        {Lang::en, "Արամ★#5", "", "Արամ★"},  // Armenian and a star: DejaVu Sans holds them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag + c.opponent);
        HeadlessGui window(FontSearch{"", {kCjk}});
        app.fonts_language.reset();
        set_language(c.lang);
        app.tag_text = c.tag;
        app.history_open = !c.opponent.empty();
        app.history.rows.clear();
        if (!c.opponent.empty()) {
            GameRow row;
            row.id = 1;
            row.started_at = 1714579200;
            row.opponent = c.opponent;
            app.history.rows.push_back(row);
        }
        window.frame(app);
        std::size_t at = 0;
        EXPECT_FALSE(body_glyph(next_code_point(c.drawn, at)));
        window.frame(app);
        EXPECT_EQ(window.last_font_change(), FontChange::glyphs);
        EXPECT_TRUE(body_draws(window.fonts().cache(), c.drawn));
        EXPECT_TRUE(body_draws(window.fonts().cache(), c.tag + c.opponent));
    }
}

TEST_F(GlyphsOnDemand, ACharacterDrawnInOneFrameHasItsGlyphInTheNextWithNoWaitBetween) {
    set_language(Lang::zh_hans);
    gui.frame(app);  // the first build, with the interface's own characters
    gui.frame(app);
    for (const char* tag : {"娜", "娜喆", "娜喆犇"}) {
        SCOPED_TRACE(tag);
        app.tag_text = tag;
        gui.frame(app);  // meets the new character
        EXPECT_TRUE(gui.fonts().has_work() || gui.fonts().demand().has_new());
        gui.frame(app);  // has it
        EXPECT_EQ(gui.last_font_change(), FontChange::glyphs);
        EXPECT_TRUE(draws(tag));
        EXPECT_EQ(changes_during(1), 0);
    }
}

TEST_F(GlyphsOnDemand, ACharacterNoFontHoldsIsAskedForOnce) {
    const char32_t nowhere = 0xA500;  // a Vai syllable
    ASSERT_FALSE(font_holds(file_bytes(kLatin), nowhere) || font_holds(file_bytes(kCjk), nowhere));
    std::string nowhere_text;
    append_code_point(nowhere_text, nowhere);

    set_language(Lang::zh_hans);
    app.tag_text = "\U0010FFFD" + nowhere_text + "#1";  // past 16 bits, the toolkit draws U+FFFD
    gui.frame(app);
    EXPECT_TRUE(gui.last_frame_rebuilt_fonts());
    EXPECT_EQ(changes_during(5), 0);

    // A held character beside them: one change, and none after it.
    app.tag_text += " 娜";
    EXPECT_EQ(changes_during(5), 1);
    EXPECT_TRUE(draws("娜"));
    EXPECT_EQ(body_glyph(nowhere), nullptr);
}

TEST_F(GlyphsOnDemand, EnglishTakesOnlyDejaVuSansUntilACjkFontWasInstalled) {
    set_language(Lang::en);
    app.tag_text = "Ա 张 娜";
    gui.frames_for(app, 3);
    EXPECT_TRUE(draws("Ա"));
    EXPECT_FALSE(draws("张"));
    EXPECT_FALSE(draws("娜"));

    // Chinese installs the system font, which stays under English: from then
    // on its characters come on demand there too.
    set_language(Lang::zh_hans);
    gui.frame(app);
    set_language(Lang::en);
    gui.frames_for(app, 2);
    EXPECT_EQ(gui.fonts().full_language(), Lang::zh_hans);
    EXPECT_TRUE(draws("Ա张娜"));
}

// Characters of a block that the atlas lacks, as text.
std::string missing_characters(char32_t first, char32_t last, std::size_t count) {
    std::string text;
    for (char32_t c = first; c <= last && count > 0; ++c) {
        if (body_glyph(c)) continue;
        append_code_point(text, c);
        --count;
    }
    return text;
}

std::string missing_ideographs(std::size_t count) { return missing_characters(0x4E00, 0x9FA5, count); }

TEST_F(GlyphsOnDemand, AFullReserveGrowsTheAtlasOnceAndDrawsNothingAgain) {
    set_language(Lang::ko);
    gui.frame(app);
    const GlyphCache& cache = gui.fonts().cache();
    const int height = cache.height();
    const std::size_t added_by_the_start = cache.added_count();
    // More syllables than the reserve holds at 16 pixels, in one field.
    const std::string many = missing_characters(0xAC00, 0xD7A3, 9000);
    const std::string first_ones = many.substr(0, 30);
    app.tag_text = many;
    gui.frame(app);
    std::vector<std::size_t> added_per_frame;
    while (gui.fonts().has_work() || gui.fonts().demand().has_new()) {
        const std::size_t before = cache.added_count();
        gui.frame(app);
        added_per_frame.push_back(cache.added_count() - before);
        ASSERT_LT(added_per_frame.size(), 10u);
    }
    EXPECT_EQ(cache.growths(), 1);
    EXPECT_EQ(cache.height(), 2 * height);
    // Each frame took its share of new glyphs and no more: the growth drew no glyph again.
    for (std::size_t added : added_per_frame) EXPECT_LE(added, kGlyphsPerFrame);
    EXPECT_EQ(cache.added_count(), added_by_the_start + 9000);
    EXPECT_TRUE(draws(first_ones));  // placed before the growth, where they were
    EXPECT_TRUE(draws(many));
    EXPECT_TRUE(gui.log_lines.empty());
}

TEST_F(GlyphsOnDemand, TheAtlasStaysWithinTheTextureLimit) {
    constexpr int kLimit = 2048;
    gui.fonts().set_texture_limit(kLimit);
    set_language(Lang::zh_hans);
    gui.frame(app);
    const GlyphCache& cache = gui.fonts().cache();
    ASSERT_LE(cache.height(), kLimit);
    auto draw_tag_and_expect_within_limit = [&](const std::string& tag) {
        app.tag_text = tag;
        gui.frames_for(app, 1.5);
        EXPECT_LE(cache.width(), kLimit);
        EXPECT_LE(cache.height(), kLimit);
        EXPECT_EQ(ImGui::GetIO().Fonts->TexHeight, cache.height());
    };

    const std::string rare = missing_ideographs(300);
    draw_tag_and_expect_within_limit(rare);
    EXPECT_TRUE(draws(rare));
    EXPECT_TRUE(gui.log_lines.empty());

    // The whole block does not fit: what is left keeps the fallback glyph,
    // one line says so, and nothing is asked for again.
    const std::string everything = missing_ideographs(30000);
    draw_tag_and_expect_within_limit(everything);
    EXPECT_EQ(cache.height(), kLimit);
    EXPECT_TRUE(draws(rare));
    EXPECT_FALSE(draws(missing_ideographs(3)));
    ASSERT_EQ(gui.log_lines.size(), 1u);
    EXPECT_TRUE(gui.log_lines[0].starts_with("gui: the font texture is at the renderer's limit of 2048 x 2048 pixels"))
        << gui.log_lines[0];
    EXPECT_EQ(changes_during(3), 0);
    EXPECT_EQ(gui.log_lines.size(), 1u);
}

}  // namespace
}  // namespace tarvo
