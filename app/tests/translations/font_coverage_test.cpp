// Every character of the built-in texts must have a glyph in a font that the
// window loads for that language: DejaVu Sans (embedded, all languages) and,
// for Chinese and Korean, the system CJK font merged behind it. Glyphs are
// looked up with stb_truetype, the rasteriser the window's toolkit uses.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_truetype.h>

#include "common/utf8.h"
#include "gui/translations/lang.h"
#include "gui/translations/translations.h"

namespace tarvo {
namespace {

constexpr const char* LATIN_FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";  // fonts-dejavu-core
constexpr const char* CJK_FONT_PATH = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";     // fonts-wqy-microhei

class Font {
public:
    Font(std::string name, const char* path) : name_(std::move(name)) {
        std::ifstream file(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (bytes_.empty()) return;
        int offset = stbtt_GetFontOffsetForIndex(bytes_.data(), 0);  // face 0, also of a collection
        loaded_ = offset >= 0 && stbtt_InitFont(&info_, bytes_.data(), offset) != 0;
    }
    const std::string& name() const { return name_; }
    bool loaded() const { return loaded_; }
    bool covers(char32_t code_point) const {
        return stbtt_FindGlyphIndex(&info_, static_cast<int>(code_point)) != 0;
    }

private:
    std::string name_;
    std::vector<unsigned char> bytes_;
    stbtt_fontinfo info_{};
    bool loaded_ = false;
};

std::string code_point_name(char32_t code_point) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X ", static_cast<unsigned>(code_point));
    std::string name = hex;
    append_code_point(name, code_point);
    return name;
}

// "U+0104-U+0107 ĄąĆć" style runs, so the window's glyph ranges can be read off.
std::string describe(const std::set<char32_t>& code_points) {
    std::string out;
    for (auto it = code_points.begin(); it != code_points.end();) {
        char32_t first = *it, last = *it;
        std::string chars;
        for (; it != code_points.end() && *it == last + (chars.empty() ? 0 : 1); ++it) {
            last = *it;
            append_code_point(chars, last);
        }
        char range[32];
        if (first == last) {
            std::snprintf(range, sizeof range, "U+%04X", static_cast<unsigned>(first));
        } else {
            std::snprintf(range, sizeof range, "U+%04X-U+%04X", static_cast<unsigned>(first),
                          static_cast<unsigned>(last));
        }
        out += std::string(out.empty() ? "" : ", ") + range + " " + chars;
    }
    return out;
}

struct Needs {
    std::set<char32_t> latin;  // outside ASCII, from the embedded font
    std::set<char32_t> cjk;
};

// Checks one text for a language and records which font each character comes from.
void check_text(std::string_view text, const std::string& where, bool cjk_loaded_for_language, const Font& latin,
                const Font& cjk, Needs& needs) {
    for (std::size_t offset = 0; offset < text.size();) {
        char32_t code_point = next_code_point(text, offset);
        // The toolkit keeps glyphs in 16 bits: nothing beyond the basic plane can be drawn.
        EXPECT_LE(code_point, 0xFFFFu) << where << ": " << code_point_name(code_point);
        if (latin.covers(code_point)) {
            if (code_point >= 0x80) needs.latin.insert(code_point);
        } else if (cjk_loaded_for_language && cjk.covers(code_point)) {
            needs.cjk.insert(code_point);
        } else {
            ADD_FAILURE() << where << ": " << code_point_name(code_point) << " has no glyph in " << latin.name()
                          << (cjk_loaded_for_language ? " nor in " + cjk.name() : std::string());
        }
    }
}

TEST(TranslationFonts, EveryCharacterHasAGlyphInTheLanguagesFonts) {
    Font latin("DejaVu Sans", LATIN_FONT_PATH);
    Font cjk("WenQuanYi Micro Hei", CJK_FONT_PATH);
    ASSERT_TRUE(latin.loaded()) << LATIN_FONT_PATH << " missing (package fonts-dejavu-core)";
    ASSERT_TRUE(cjk.loaded()) << CJK_FONT_PATH << " missing (package fonts-wqy-microhei)";

    for (Lang lang : ALL_LANGS) {
        bool uses_cjk_font = lang == Lang::zh_hans || lang == Lang::ko;
        Needs needs;
        for (const TranslationEntry& entry : TRANSLATIONS[lang_index(lang)]) {
            check_text(entry.text, std::string(lang_code(lang)) + " " + std::string(entry.key), uses_cjk_font,
                       latin, cjk, needs);
        }
        std::printf("%s needs from %s: %s\n", lang_code(lang), latin.name().c_str(),
                    needs.latin.empty() ? "ASCII only" : ("ASCII and " + describe(needs.latin)).c_str());
        if (uses_cjk_font) {
            std::printf("%s needs from %s: %zu code points: %s\n", lang_code(lang), cjk.name().c_str(),
                        needs.cjk.size(), describe(needs.cjk).c_str());
        }
    }
}

// The language combo and the first-run picker show every language's own name
// in its own script, whatever the current language: the Chinese and Korean
// names need the CJK font's glyphs in English and Polish too.
TEST(TranslationFonts, NativeNamesHaveGlyphs) {
    Font latin("DejaVu Sans", LATIN_FONT_PATH);
    Font cjk("WenQuanYi Micro Hei", CJK_FONT_PATH);
    ASSERT_TRUE(latin.loaded() && cjk.loaded());
    Needs needs;
    for (Lang lang : ALL_LANGS) {
        check_text(lang_native_name(lang), std::string("native name of ") + lang_code(lang), true, latin, cjk, needs);
    }
    std::printf("native names need from %s: %s\n", cjk.name().c_str(), describe(needs.cjk).c_str());
    EXPECT_EQ(needs.cjk.size(), 7u);  // 简体中文 and 한국어
}

}  // namespace
}  // namespace tarvo
