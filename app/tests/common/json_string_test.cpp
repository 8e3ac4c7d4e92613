// The JSON string writer and the UTF-8 check go eight bytes at a time; these
// tables compare them with plain byte-by-byte forms on texts that put every
// kind of byte on every side of a word boundary.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/json_writer.h"
#include "common/utf8.h"

namespace tarvo {
namespace {

// Well-formed UTF-8 as the Unicode table of byte sequences gives it.
bool reference_is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char lead = static_cast<unsigned char>(s[i]);
        std::size_t need = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) need = 0;
        else if (lead >= 0xC2 && lead <= 0xDF) need = 1;
        else if (lead == 0xE0) need = 2, low = 0xA0;
        else if (lead == 0xED) need = 2, high = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF) need = 2;
        else if (lead == 0xF0) need = 3, low = 0x90;
        else if (lead == 0xF4) need = 3, high = 0x8F;
        else if (lead >= 0xF1 && lead <= 0xF3) need = 3;
        else return false;
        if (i + need >= s.size() && need > 0) return false;
        for (std::size_t k = 1; k <= need; ++k) {
            unsigned char b = static_cast<unsigned char>(s[i + k]);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return false;
        }
        i += need + 1;
    }
    return true;
}

std::string reference_json_string(std::string_view text) {
    std::string valid = reference_is_valid_utf8(text) ? std::string(text) : decode_utf8_lossy(text);
    std::string out = "\"";
    for (char c : valid) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\b') out += "\\b";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\f') out += "\\f";
        else if (c == '\r') out += "\\r";
        else if (byte < 0x20) out += "\\u00" + std::string(1, "0123456789abcdef"[byte >> 4]) + "0123456789abcdef"[byte & 15];
        else out += c;
    }
    return out + "\"";
}

// Escaped form for failure messages: the texts hold raw control bytes.
std::string hex(std::string_view s) {
    std::string out;
    for (char c : s) out += "0123456789abcdef"[static_cast<unsigned char>(c) >> 4], out += "0123456789abcdef"[c & 15], out += ' ';
    return out;
}

// Checks both functions on one text; appends after existing output as callers do.
void expect_same_as_reference(const std::string& text) {
    ASSERT_EQ(is_valid_utf8(text), reference_is_valid_utf8(text)) << hex(text);
    std::string out = "[";
    append_json_string(out, text);
    ASSERT_EQ(out, "[" + reference_json_string(text)) << hex(text);
}

TEST(JsonString, EveryByteAtEveryPositionMatchesReference) {
    for (std::size_t length = 1; length <= 24; ++length) {
        for (std::size_t position = 0; position < length; ++position) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string text(length, 'a');
                text[position] = static_cast<char>(byte);
                expect_same_as_reference(text);
            }
        }
    }
}

TEST(JsonString, PairsOfAwkwardBytesMatchReference) {
    const unsigned char awkward[] = {0x00, 0x1F, 0x20, '"', '\\', 0x7F, 0x80, 0xBF, 0xC3, 0xE2, 0xF0, 0xFF};
    for (std::size_t length = 2; length <= 17; ++length) {
        for (std::size_t first = 0; first < length; ++first) {
            for (std::size_t second = first + 1; second < length; ++second) {
                for (unsigned char a : awkward) {
                    for (unsigned char b : awkward) {
                        std::string text(length, 'z');
                        text[first] = static_cast<char>(a);
                        text[second] = static_cast<char>(b);
                        expect_same_as_reference(text);
                    }
                }
            }
        }
    }
}

// Valid and broken sequences that start at every offset, so each one straddles
// a word boundary somewhere, alone or cut short by the end of the text, and
// with a byte to escape in the same word.
TEST(JsonString, SequencesAcrossWordBoundariesMatchReference) {
    const std::vector<std::string> sequences = {
        "\xC3\xA9",         "\xE2\x82\xAC",     "\xF0\x9D\x84\x9E", "\xF4\x8F\xBF\xBF",  // valid
        "\xC3",             "\xE2\x82",         "\xF0\x9D\x84",     "\x80",              // cut short, lone tail
        "\xC0\xAF",         "\xED\xA0\x80",     "\xF4\x90\x80\x80", "\xE0\x80\xAF",      // overlong, surrogate, too high
        "\xFE",             "\xC3\xA9\xA9",     "\xE2\x82\"",       "\xF0\x9D\n\x9E",    // extra tail, escape inside
    };
    for (const std::string& sequence : sequences) {
        for (std::size_t length = 1; length <= 24; ++length) {
            for (std::size_t position = 0; position < length; ++position) {
                std::string text(length, 'q');
                text.replace(position, std::string::npos, sequence);
                text.resize(std::max(length, text.size()), 'q');
                expect_same_as_reference(text);
                text.resize(length);  // cut at the end of the text
                expect_same_as_reference(text);
                text[length - 1 - position / 2] = '\t';
                expect_same_as_reference(text);
            }
        }
    }
}

TEST(JsonString, LongTextsMatchReference) {
    std::string plain(1000, 'x');
    std::string mixed;
    for (int i = 0; i < 300; ++i) mixed += i % 7 == 0 ? "\"\xC5\x82\\\n" : "Grunt \xE2\x80\x94 ";
    std::string broken = mixed;
    broken[517] = '\xFF';
    for (const std::string& text : {plain, mixed, broken, std::string()}) expect_same_as_reference(text);
}

}  // namespace
}  // namespace tarvo
