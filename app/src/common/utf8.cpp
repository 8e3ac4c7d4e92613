/*
 * Checks, decodes and walks UTF-8 byte strings. Every check goes through valid_sequence_length,
 * which tests one sequence against the well-formed byte ranges and reports how long the maximal
 * invalid subpart is. is_valid_utf8 skips words without high bytes before checking sequence by
 * sequence. Decoded text is encoded again by append_code_point, which both the lossy and the
 * Latin-1 decoders share.
 */
#include "common/utf8.h"

#include <algorithm>

#include "common/byte_words.h"

namespace tarvo {

namespace {

// U+FFFD, the Unicode replacement character.
constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid sequence that starts at `offset`, or 0 with `invalid_length`
// set to the length of the maximal invalid subpart (at least 1).
std::size_t valid_sequence_length(std::string_view s, std::size_t offset, std::size_t& invalid_length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(offset);
    invalid_length = 1;
    if (lead < 0x80) return 1;
    std::size_t need;
    // These bounds apply only to the first continuation byte: they shut out overlong forms (E0,
    // F0), surrogates (ED) and values above U+10FFFF (F4).
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // 0x80 to 0xC1 (continuation bytes and overlong two-byte leads) and F5 to FF never start a
        // sequence, so the subpart is one byte.
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // A sequence cut off by the end of the text is invalid. For "\xE2\x82" the first
        // continuation passes, invalid_length becomes 2, and one replacement covers both bytes.
        if (offset + k >= s.size()) return 0;
        unsigned char b = byte(offset + k);
        unsigned char lo = k == 1 ? low : 0x80;
        unsigned char hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi) return 0;
        // Grows only after a byte passes, so the byte that broke the sequence starts the next try.
        invalid_length = k + 1;
    }
    return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Plain ASCII, the common case, eight bytes at a time.
        std::size_t count = std::min<std::size_t>(8, bytes.size() - i);
        if (!byte_words::has_high_byte(byte_words::load(bytes.data() + i, count))) {
            i += count;
            continue;
        }
        // Byte by byte through this word; a sequence may end past it.
        for (std::size_t end = i + count; i < end;) {
            if (static_cast<unsigned char>(bytes[i]) < 0x80) {
                ++i;
                continue;
            }
            std::size_t invalid = 0;
            std::size_t n = valid_sequence_length(bytes, i, invalid);
            if (n == 0) return false;
            i += n;
        }
    }
    return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    // Only a guess: a one-byte invalid subpart grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t invalid = 0;
        std::size_t n = valid_sequence_length(bytes, i, invalid);
        if (n == 0) {
            append_code_point(out, kReplacement);
            // The maximal subpart ends before the byte that broke the sequence.
            i += invalid;
            continue;
        }
        out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

std::string decode_latin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) append_code_point(out, static_cast<unsigned char>(c));
    return out;
}

void append_code_point(std::string& out, char32_t cp) {
    // Out-of-range and surrogate values become U+FFFD, so the output stays well-formed UTF-8.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For example, U+20AC gives E2, then (0x82 & 0x3F) | 0x80 = 82, then AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// `offset` must be below text.size(); the helper reads the byte there unchecked.
char32_t next_code_point(std::string_view text, std::size_t& offset) {
    std::size_t invalid = 0;
    std::size_t n = valid_sequence_length(text, offset, invalid);
    if (n == 0) {
        // Moves by one byte, unlike the lossy decoder, so "\xE2\x82" yields two replacements here.
        offset += 1;
        return kReplacement;
    }
    auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[offset + i])); };
    char32_t cp;
    switch (n) {
        case 1: cp = byte(0); break;
        case 2: cp = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F); break;
        // Reverses the example above: (2 << 12) | (2 << 6) | 0x2C = 0x20AC.
        case 3: cp = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F); break;
        default:
            cp = ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
    offset += n;
    return cp;
}

std::size_t count_code_points(std::string_view text) {
    std::size_t count = 0;
    // Each invalid byte counts as one code point.
    for (std::size_t i = 0; i < text.size(); ++count) next_code_point(text, i);
    return count;
}

}  // namespace tarvo
