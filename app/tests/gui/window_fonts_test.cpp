// The font step over a fixture Windows folder: which system font is used, the
// non-fonts it skips, what the atlas holds before and after a change of
// language, and the one line of a language without a font.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "gui/fonts/font_files.h"
#include "gui/translations/translations.h"
#include "support/headless_gui.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using test::HeadlessGui;
using test::TempDir;

// Both fonts are read from fixed system paths. kCjk is also the only path ever passed in
// stand_ins, so a result whose path equals kCjk is counted below as coming from that list rather
// than from the Fonts folder.
const fs::path kLatin = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";  // fonts-dejavu-core
const fs::path kCjk = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";     // fonts-wqy-microhei

// Reads the whole file in binary mode. A missing file gives a failed stream and so an empty
// string, which the first test checks for before it uses the bytes.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A Windows folder whose "Fonts" holds the given files: a real font linked in,
// a text, or a directory (which cannot be read as a file).
class FontFolder {
public:
    // Each FontFolder owns a fresh TempDir and makes its Fonts subfolder at once, so every case
    // below starts from an empty folder.
    FontFolder() { fs::create_directory(fonts()); }
    fs::path fonts() const { return fs::path(dir_.path()) / "Fonts"; }
    // A symbolic link lets the real system font be read through the Fonts folder under a Windows
    // file name, without copying it.
    void link(const std::string& name, const fs::path& font) { fs::create_symlink(font, fonts() / name); }
    // Writes plain bytes under a font's file name, so the search must judge the file by its
    // content and not by its name.
    void text(const std::string& name, const std::string& bytes) { std::ofstream(fonts() / name) << bytes; }
    void directory(const std::string& name) { fs::create_directory(fonts() / name); }
    // The temporary directory stands as the Windows folder. With stand_ins left empty, only the
    // Fonts folder can supply a result.
    FontSearch search(std::vector<fs::path> stand_ins = {}) const { return {dir_.path(), std::move(stand_ins)}; }

private:
    TempDir dir_;
};

// is_usable_font looks only at the bytes. Cut-off fonts and broken collection headers begin like
// real files, yet each must be refused.
TEST(FontFiles, OnlyBytesThatHoldAFontAreUsable) {
    std::string latin = file_bytes(kLatin);
    std::string collection = file_bytes(kCjk);
    // Without the two packages both reads come back empty and every expectation below would check
    // nothing, so the test stops here.
    ASSERT_FALSE(latin.empty() || collection.empty()) << "fonts-dejavu-core and fonts-wqy-microhei are needed";
    struct Case {
        const char* name;
        std::string bytes;
        bool usable;
    } cases[] = {
        {"empty", "", false},
        {"text", "this file only says that it is a font, which it is not", false},
        {"font cut inside its table directory", latin.substr(0, 64), false},
        {"font cut after its table directory", latin.substr(0, 4096), false},
        {"collection of no fonts", std::string("ttcf\0\1\0\0\0\0\0\0\0\0\0\0", 16), false},
        {"collection pointing past its end", std::string("ttcf\0\1\0\0\0\0\0\1\0\1\0\0", 16), false},
        {"TrueType font", latin, true},
        {"font collection", collection, true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_usable_font(c.bytes), c.usable) << c.name;
}

TEST(FontFiles, TheFirstUsableFileOfTheLanguagesListWins) {
    struct Case {
        const char* name;
        Lang lang;
        std::function<void(FontFolder&)> fill;
        bool with_stand_in;
        std::string expected;  // file name in Fonts, "stand-in" or "" for none
    } cases[] = {
        {"missing and non-font skipped", Lang::zh_hans,
         [](FontFolder& f) {
             // The text file under a listed name is passed over by its content. msyh.ttc is
             // expected rather than simsun.ttc, so the first usable file in the list's order wins.
             f.text("simhei.ttf", "not a font");
             f.link("msyh.ttc", kCjk);
             f.link("simsun.ttc", kCjk);
         },
         true, "msyh.ttc"},
        {"unreadable skipped", Lang::zh_hans,
         [](FontFolder& f) {
             // A directory under a listed name cannot be read and is passed over. simhei.ttf then
             // wins although it links to the Latin font, so the check asks for a usable font, not
             // for the language's glyphs.
             f.directory("Deng.ttf");
             f.link("simhei.ttf", kLatin);
         },
         true, "simhei.ttf"},
        {"first of the list", Lang::ko,
         [](FontFolder& f) {
             // Both names link to the same font, so only their order in the Korean list decides,
             // and malgun.ttf comes first.
             f.link("malgun.ttf", kCjk);
             f.link("gulim.ttc", kCjk);
         },
         true, "malgun.ttf"},
        {"Chinese files do not serve Korean", Lang::ko, [](FontFolder& f) { f.link("msyh.ttc", kCjk); }, false, ""},
        {"stand-in after the list", Lang::ko, [](FontFolder& f) { f.text("gulim.ttc", ""); }, true, "stand-in"},
        {"nothing", Lang::zh_hans, [](FontFolder&) {}, false, ""},
        {"no list for Polish", Lang::pl, [](FontFolder& f) { f.link("msyh.ttc", kCjk); }, true, ""},
    };
    for (const Case& c : cases) {
        FontFolder folder;
        c.fill(folder);
        // stand_ins holds kCjk only when the case asks for it. The Polish case gets nothing even
        // with kCjk present, so a language without a list takes no file at all.
        std::shared_ptr<const FontFile> found =
            find_cjk_font(folder.search(c.with_stand_in ? std::vector<fs::path>{kCjk} : std::vector<fs::path>{}), c.lang);
        std::string got = !found                   ? ""
                          : found->path == kCjk    ? "stand-in"
                                                   : fs::path(found->path).filename().string();
        EXPECT_EQ(got, c.expected) << c.name;
        // The result carries the bytes that were read, and those bytes must pass the same content
        // check as the search itself.
        if (found) {
            EXPECT_TRUE(is_usable_font(found->bytes)) << c.name;
        }
    }
}

// Each block sets WINDIR through ScopedEnv, which puts it back when the block ends. An unset value
// falls back to C:\Windows.
TEST(FontFiles, TheWindowsFolderComesFromWindirWhenItIsText) {
    {
        test::ScopedEnv windir("WINDIR", nullptr);
        EXPECT_EQ(font_search_from_environment().windows_folder, fs::path("C:\\Windows"));
    }
    {
        test::ScopedEnv windir("WINDIR", "/srv/windows");
        EXPECT_EQ(font_search_from_environment().windows_folder, fs::path("/srv/windows"));
    }
    {
        // This value is not taken as text, so the same default is used as when WINDIR is unset.
        test::ScopedEnv windir("WINDIR", "/srv/\xff");
        EXPECT_EQ(font_search_from_environment().windows_folder, fs::path("C:\\Windows"));
    }
    // Whatever WINDIR held, stand_ins is the single kCjk path.
    EXPECT_EQ(font_search_from_environment().stand_ins, std::vector<fs::path>{kCjk});
}

// The lookup uses no fallback, so a code point that would only show as the fallback glyph counts
// as missing.
bool has_glyph(FontSize size, char32_t code_point) {
    return window_font(size)->FindGlyphNoFallback(static_cast<ImWchar>(code_point)) != nullptr;
}

// next_code_point moves `at` forward itself, so the loop has no increment. Each code point must be
// present in all four sizes listed.
bool has_all_glyphs(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t code_point = next_code_point(text, at);
        for (FontSize size : {FontSize::body, FontSize::pt18, FontSize::pt24, FontSize::pt28}) {
            if (!has_glyph(size, code_point)) return false;
        }
    }
    return true;
}

// A character of the Chinese interface that the language names do not use.
char32_t chinese_interface_only() {
    std::string picker = std::string(lang_native_name(Lang::zh_hans)) + tr(Lang::zh_hans, "lang.pick");
    std::string_view text = tr(Lang::zh_hans, "history.empty");
    for (std::size_t at = 0; at < text.size();) {
        char32_t code_point = next_code_point(text, at);
        std::string one;
        append_code_point(one, code_point);
        // The code point is compared as its UTF-8 encoding, found as a substring of the picker
        // text.
        if (code_point >= 0x4E00 && picker.find(one) == std::string::npos) return code_point;
    }
    return 0;
}

// Each test gets its own home directory, app and Fonts folder. The tests create HeadlessGui only
// after filling the folder, because the search is handed to it.
class FontStep : public ::testing::Test {
protected:
    // The language sits in the app settings behind a lock, and the next frame picks up the change.
    void set_language(Lang lang) { app.app_settings->lock()->language = lang; }

    TempDir home;
    GuiApp app = test::make_gui_app(home.file("tarvo.db"));
    FontFolder folder;
};

TEST_F(FontStep, EnglishStartsWithTheLanguageNamesAndTheFullSetFollowsTheLanguage) {
    folder.link("msyh.ttc", kCjk);
    folder.link("gulim.ttc", kCjk);
    HeadlessGui gui(folder.search());
    char32_t chinese_only = chinese_interface_only();
    ASSERT_NE(chinese_only, 0u);

    // The first frame builds the atlas. It holds every language's native name and picker text, the
    // Polish and punctuation sample and U+FFFD, but not the full Chinese set, so full_language
    // stays empty.
    gui.frame(app);
    EXPECT_TRUE(gui.last_frame_rebuilt_fonts());
    for (Lang lang : ALL_LANGS) {
        EXPECT_TRUE(has_all_glyphs(lang_native_name(lang))) << lang_code(lang);
        EXPECT_TRUE(has_all_glyphs(tr(lang, "lang.pick"))) << lang_code(lang);
    }
    EXPECT_TRUE(has_all_glyphs("Zażółć gęślą jaźń — “…” ·"));
    EXPECT_TRUE(has_glyph(FontSize::body, 0xFFFD));
    EXPECT_FALSE(has_glyph(FontSize::body, chinese_only));
    EXPECT_EQ(gui.fonts().full_language(), std::nullopt);

    // A second frame with nothing changed must not build the fonts again.
    gui.frame(app);
    EXPECT_FALSE(gui.last_frame_rebuilt_fonts());

    // A change of language builds nothing: the atlas takes the language's glyphs.
    set_language(Lang::zh_hans);
    gui.frame(app);
    EXPECT_EQ(gui.last_font_change(), FontChange::glyphs);
    EXPECT_EQ(gui.fonts().full_language(), Lang::zh_hans);
    EXPECT_EQ(fs::path(gui.fonts().full_font_path()).filename(), "msyh.ttc");
    // Every Chinese translation entry must now draw in all four sizes.
    for (const TranslationEntry& entry : TRANSLATIONS[lang_index(Lang::zh_hans)]) {
        EXPECT_TRUE(has_all_glyphs(entry.text)) << entry.key;
    }

    set_language(Lang::ko);
    gui.frame(app);
    EXPECT_EQ(gui.fonts().full_language(), Lang::ko);
    EXPECT_EQ(fs::path(gui.fonts().full_font_path()).filename(), "gulim.ttc");
    EXPECT_TRUE(has_all_glyphs(tr(Lang::ko, "history.empty")));
    EXPECT_FALSE(has_glyph(FontSize::body, chinese_only));  // the Korean set replaced the Chinese one
    // The language names from the first build still show after the Korean set replaced the Chinese
    // one.
    EXPECT_TRUE(has_all_glyphs(lang_native_name(Lang::zh_hans)));

    // Back to English: nothing is rebuilt and the Korean glyphs stay.
    set_language(Lang::en);
    gui.frame(app);
    EXPECT_FALSE(gui.last_frame_rebuilt_fonts());
    EXPECT_EQ(gui.fonts().full_language(), Lang::ko);
    EXPECT_TRUE(has_all_glyphs(tr(Lang::ko, "history.empty")));
    // Nothing was logged, because a font was found for each language chosen.
    EXPECT_TRUE(gui.log_lines.empty());
}

// Checks the body size only. The larger sizes are expected to lack player names.
bool body_has_all_glyphs(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (!has_glyph(FontSize::body, next_code_point(text, at))) return false;
    }
    return true;
}

// Player names, maps and notes come in every script: the body text of each
// interface draws the scripts its players write in from the frame after it
// met them, and the atlas stays within a texture size that any OpenGL 3
// renderer takes.
TEST_F(FontStep, TheBodyTextOfEachInterfaceDrawsItsPlayersNames) {
    // Both files link to the same CJK font, so the Chinese and Korean interfaces each find one.
    folder.link("msyh.ttc", kCjk);
    folder.link("malgun.ttf", kCjk);
    struct Case {
        Lang lang;
        std::vector<std::string> drawn;      // every character in the body font
        std::vector<std::string> not_drawn;  // neither in the body font nor by fallback
    } cases[] = {
        {Lang::en, {"Иван#2211", "Ωμέγα#7", "Їжак#3", "Zażółć#1"}, {"张", "흑"}},
        {Lang::pl, {"Иван#2211", "Ωμέγα#7", "Łukasz#12"}, {"张", "흑"}},
        {Lang::zh_hans, {"张伟#5566", "李明#8", "王芳", "Иван#2211", "Ω", "ひらがな"}, {"흑"}},
        {Lang::ko, {"흑요석#3456", "흑#1", "김민준", "ㅋㅋ", "Иван#2211", "Ω"}, {"张"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(lang_code(c.lang));
        HeadlessGui gui(folder.search());
        // Clearing fonts_language makes the next frame build the atlas afresh, as for a new
        // window.
        app.fonts_language.reset();  // a new window: its first frame builds the atlas
        set_language(c.lang);
        app.first_run = false;
        app.tag_text.clear();
        // The names go into tag_text, separated by spaces, so the frame meets them as text the
        // body font must draw.
        for (const std::string& text : c.drawn) app.tag_text += text + " ";
        // The first frame meets the names and the second draws them, so the glyphs are checked
        // only after two frames.
        gui.frame(app);
        gui.frame(app);
        for (const std::string& text : c.drawn) EXPECT_TRUE(body_has_all_glyphs(text)) << text;
        for (const std::string& text : c.not_drawn) EXPECT_FALSE(body_has_all_glyphs(text)) << text;
        const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        // Adding whole scripts to the body font must keep the texture within 8192 on each side.
        EXPECT_LE(atlas.TexWidth, 8192);
        EXPECT_LE(atlas.TexHeight, 8192);
        // The larger sizes show only our own texts: the translations, not the whole script.
        if (c.lang == Lang::ko) {
            EXPECT_TRUE(has_all_glyphs(tr(Lang::ko, "history.empty")));
            // The body font has this syllable from the names, but the 28-point size does not.
            EXPECT_FALSE(has_glyph(FontSize::pt28, U'흑'));
        }
    }
}

// Deng.ttf is listed before simhei.ttf and is usable, so a stored Chinese language installs it on
// the very first frame. fonts_language records the language applied.
TEST_F(FontStep, StoredChineseInstallsTheFirstReadableFileOnTheFirstFrame) {
    folder.link("Deng.ttf", kCjk);
    folder.link("simhei.ttf", kLatin);
    set_language(Lang::zh_hans);
    HeadlessGui gui(folder.search());
    gui.frame(app);
    EXPECT_EQ(app.fonts_language, Lang::zh_hans);
    EXPECT_EQ(fs::path(gui.fonts().full_font_path()).filename(), "Deng.ttf");
    EXPECT_TRUE(has_all_glyphs(tr(Lang::zh_hans, "history.empty")));
}

TEST_F(FontStep, WithoutAFontOneLinePerChangeOfLanguage) {
    // malgun.ttf holds text, so Korean finds no font. Across three frames exactly one line is
    // logged, no full set is installed, Latin still draws and a Korean syllable does not.
    folder.text("malgun.ttf", "not a font");
    set_language(Lang::ko);
    HeadlessGui gui(folder.search());
    gui.frame(app);
    gui.frame(app);
    gui.frame(app);
    EXPECT_EQ(gui.log_lines, std::vector<std::string>{"gui: no system font found for ko; text may not render"});
    EXPECT_EQ(app.fonts_language, Lang::ko);
    EXPECT_EQ(gui.fonts().full_language(), std::nullopt);
    EXPECT_TRUE(has_all_glyphs("Korean falls back"));
    EXPECT_FALSE(has_glyph(FontSize::body, U'한'));

    // English logs nothing. Chinese, with no Chinese file in the folder, adds one line over two
    // frames, so the log grows once per change of language and not once per frame.
    set_language(Lang::en);
    gui.frame(app);
    set_language(Lang::zh_hans);
    gui.frame(app);
    gui.frame(app);
    EXPECT_EQ(gui.log_lines, (std::vector<std::string>{"gui: no system font found for ko; text may not render",
                                                       "gui: no system font found for zh-Hans; text may not render"}));
}

}  // namespace
}  // namespace tarvo
