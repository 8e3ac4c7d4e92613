// Characters that frames draw and the atlas lacks, with the stand-in system
// font: names of the other script and rare ideographs draw their own glyphs
// within a few frames, in builds at least a second apart; a character that no
// font holds never leads to a build; English takes only what DejaVu Sans holds
// until a CJK font was installed; and the atlas stays within the texture limit.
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

const ImFontGlyph* body_glyph(char32_t code_point) {
    return window_font(FontSize::body)->FindGlyphNoFallback(static_cast<ImWchar>(code_point));
}

// The glyph's coverage in the atlas, row by row.
std::vector<unsigned char> glyph_pixels(const ImFontGlyph& glyph) {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    int x0 = static_cast<int>(glyph.U0 * atlas.TexWidth), x1 = static_cast<int>(glyph.U1 * atlas.TexWidth);
    int y0 = static_cast<int>(glyph.V0 * atlas.TexHeight), y1 = static_cast<int>(glyph.V1 * atlas.TexHeight);
    std::vector<unsigned char> pixels;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) pixels.push_back(atlas.TexPixelsAlpha8[y * atlas.TexWidth + x]);
    }
    return pixels;
}

// Every character of the text is in the body font, and none is drawn like U+FFFD.
bool body_draws(std::string_view text) {
    const ImFontGlyph* fallback = body_glyph(0xFFFD);
    if (!fallback) return false;
    for (std::size_t at = 0; at < text.size();) {
        const ImFontGlyph* glyph = body_glyph(next_code_point(text, at));
        if (!glyph) return false;
        if (glyph != fallback && glyph_pixels(*glyph) == glyph_pixels(*fallback)) return false;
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

    // Frames until the toolkit's clock passed `seconds`; the builds they made.
    int builds_during(double seconds) {
        int builds = 0;
        const double until = ImGui::GetTime() + seconds;
        while (ImGui::GetTime() < until) {
            gui.frame(app);
            builds += gui.last_frame_rebuilt_fonts() ? 1 : 0;
        }
        return builds;
    }

    test::TempDir home;
    GuiApp app = test::make_gui_app(home.file("tarvo.db"));
    HeadlessGui gui{FontSearch{"", {kCjk}}};
};

TEST_F(GlyphsOnDemand, NamesOfTheOtherScriptAndRareCharactersDrawWithinAFewFrames) {
    struct Case {
        Lang lang;
        std::string tag;       // the battle-tag field
        std::string opponent;  // a row of the history window, when not empty
        std::string drawn;     // its characters that the first build lacks
    } cases[] = {
        {Lang::zh_hans, "娜#1", "", "娜"},     // outside the common 2,500
        {Lang::zh_hans, "흑#1", "", "흑"},     // Hangul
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
        EXPECT_FALSE(body_draws(c.drawn));
        window.frames_for(app, kSecondsBetweenGlyphBuilds);
        window.frame(app);
        EXPECT_TRUE(body_draws(c.drawn));
        EXPECT_TRUE(body_draws(c.tag + c.opponent));
    }
}

TEST_F(GlyphsOnDemand, ACharacterNoFontHoldsNeverLeadsToABuild) {
    const char32_t nowhere = 0xA500;  // a Vai syllable
    ASSERT_FALSE(font_holds(file_bytes(kLatin), nowhere) || font_holds(file_bytes(kCjk), nowhere));
    std::string nowhere_text;
    append_code_point(nowhere_text, nowhere);

    set_language(Lang::zh_hans);
    app.tag_text = "\U0010FFFD" + nowhere_text + "#1";  // past 16 bits, the toolkit draws U+FFFD
    gui.frame(app);
    EXPECT_TRUE(gui.last_frame_rebuilt_fonts());
    EXPECT_EQ(builds_during(5), 0);

    // A held character beside them: one build, and none after it.
    app.tag_text += " 娜";
    EXPECT_EQ(builds_during(5), 1);
    EXPECT_TRUE(body_draws("娜"));
    EXPECT_EQ(body_glyph(nowhere), nullptr);
}

TEST_F(GlyphsOnDemand, CharactersComeInBatchesAtLeastASecondApart) {
    set_language(Lang::zh_hans);
    gui.frame(app);  // the first build
    app.tag_text = "娜";
    EXPECT_EQ(builds_during(0.5), 0);
    app.tag_text = "娜喆";
    gui.frames_for(app, 0.4);
    EXPECT_FALSE(body_draws("娜"));
    EXPECT_EQ(builds_during(0.2), 1);  // the second passes
    EXPECT_TRUE(body_draws("娜喆"));   // both in one build

    app.tag_text = "娜喆犇";
    EXPECT_EQ(builds_during(0.75), 0);
    EXPECT_EQ(builds_during(0.4), 1);
    EXPECT_TRUE(body_draws("犇"));
}

TEST_F(GlyphsOnDemand, EnglishTakesOnlyDejaVuSansUntilACjkFontWasInstalled) {
    set_language(Lang::en);
    app.tag_text = "Ա 张 娜";
    gui.frames_for(app, 3);
    EXPECT_TRUE(body_draws("Ա"));
    EXPECT_FALSE(body_draws("张"));
    EXPECT_FALSE(body_draws("娜"));

    // Chinese installs the system font, which stays under English: from then
    // on its characters come on demand there too.
    set_language(Lang::zh_hans);
    gui.frame(app);
    set_language(Lang::en);
    gui.frames_for(app, 2);
    EXPECT_EQ(gui.fonts().full_language(), Lang::zh_hans);
    EXPECT_TRUE(body_draws("Ա张娜"));
}

// The ideographs of the Unified block that the atlas lacks, as text.
std::string missing_ideographs(std::size_t count) {
    std::string text;
    for (char32_t c = 0x4E00; c <= 0x9FA5 && count > 0; ++c) {
        if (body_glyph(c)) continue;
        append_code_point(text, c);
        --count;
    }
    return text;
}

TEST_F(GlyphsOnDemand, TheAtlasStaysWithinTheTextureLimit) {
    constexpr int kLimit = 2048;  // the first Chinese atlas is 2048 x 2048
    gui.fonts().set_texture_limit(kLimit);
    set_language(Lang::zh_hans);
    gui.frame(app);
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    ASSERT_LE(atlas.TexHeight, kLimit);
    auto draw_tag_and_expect_within_limit = [&](const std::string& tag) {
        app.tag_text = tag;
        gui.frames_for(app, 1.5);
        EXPECT_LE(atlas.TexWidth, kLimit);
        EXPECT_LE(atlas.TexHeight, kLimit);
    };

    // A few hundred more: they take the place of the common set, whose
    // characters come on demand from then on.
    const std::string rare = missing_ideographs(300);
    draw_tag_and_expect_within_limit(rare);
    EXPECT_TRUE(body_draws(rare));
    EXPECT_TRUE(gui.log_lines.empty());

    // The whole block does not fit: it keeps the fallback glyph, one line
    // says so, and nothing is built again for it.
    const std::string everything = missing_ideographs(30000);
    draw_tag_and_expect_within_limit(everything);
    EXPECT_TRUE(body_draws(rare));
    EXPECT_FALSE(body_draws(everything.substr(0, 3)));
    ASSERT_EQ(gui.log_lines.size(), 1u);
    EXPECT_TRUE(gui.log_lines[0].starts_with("gui: the font texture is at the renderer's limit of 2048 x 2048 pixels"))
        << gui.log_lines[0];
    EXPECT_EQ(builds_during(3), 0);
    EXPECT_EQ(gui.log_lines.size(), 1u);
}

}  // namespace
}  // namespace tarvo
