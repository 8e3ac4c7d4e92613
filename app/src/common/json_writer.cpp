#include "common/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

#include "common/byte_words.h"
#include "common/number_text.h"
#include "common/utf8.h"

namespace tarvo {

namespace {

// Room that always suffices for one number: 20 digits and a sign, or a float
// such as "-0.00001234567890123456" or "-1.2345678901234567e-308".
constexpr std::size_t kNumberRoom = kShortestTextRoom;
// An escape is at most six bytes ("\u001f") for one byte of text.
constexpr std::size_t kEscapeGrowth = 6;

char* put(char* p, std::string_view text) {
    if (!text.empty()) std::memcpy(p, text.data(), text.size());  // an empty view may have no data
    return p + text.size();
}

// Shortest round-trip digits in plain notation between the limits and in
// exponent notation outside them; a whole plain value keeps ".0". Needs
// kNumberRoom bytes at `p`.
template <class Float>
char* put_float(char* p, Float value, Float plain_min, Float plain_below) {
    if (!std::isfinite(value)) return put(p, "null");
    return put_shortest_text(p, value, plain_min, plain_below);
}

constexpr float kF32PlainMin = 1e-6f, kF32PlainBelow = 1e13f;
constexpr double kF64PlainMin = 1e-5, kF64PlainBelow = 1e16;

template <class Float>
std::string float_text(Float value, Float plain_min, Float plain_below) {
    char buffer[kNumberRoom];
    return std::string(buffer, put_float(buffer, value, plain_min, plain_below));
}

// The high bit of each byte of the word that needs an escape (a control byte,
// '"' or '\\'), and of some bytes above such a byte: enough to say whether
// any does. Bytes of 0x80 and above belong to UTF-8 sequences and never count.
std::uint64_t escape_bits(std::uint64_t word) {
    using namespace byte_words;
    auto below = [](std::uint64_t w, unsigned char limit) { return (w - kOnes * limit) & ~w & kHighBits; };
    return below(word, 0x20) | below(word ^ (kOnes * '"'), 1) | below(word ^ (kOnes * '\\'), 1);
}

// What a text holds that a plain copy between quotes would get wrong.
struct TextScan {
    bool escapes = false;  // a control byte, '"' or '\\'
    bool high = false;     // a byte of 0x80 or above: UTF-8 to check
};

// Eight bytes at a time without a branch on the bytes; a shorter tail is
// loaded as one word.
TextScan scan_text(std::string_view text) {
    std::uint64_t seen = 0;  // every word or'ed together, for its high bits
    std::uint64_t escapes = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = byte_words::load(text.data() + i, 8);
        seen |= word;
        escapes |= escape_bits(word);
    }
    if (i < text.size()) {
        std::uint64_t word = byte_words::load(text.data() + i, text.size() - i);
        seen |= word;
        escapes |= escape_bits(word);
    }
    return {escapes != 0, byte_words::has_high_byte(seen)};
}

char* put_escape(char* p, unsigned char byte) {
    static const char kHex[] = "0123456789abcdef";
    switch (byte) {
        case '"': return put(p, "\\\"");
        case '\\': return put(p, "\\\\");
        case '\b': return put(p, "\\b");
        case '\t': return put(p, "\\t");
        case '\n': return put(p, "\\n");
        case '\f': return put(p, "\\f");
        case '\r': return put(p, "\\r");
        default:
            p = put(p, "\\u00");
            *p++ = kHex[byte >> 4];
            *p++ = kHex[byte & 15];
            return p;
    }
}

// Text that needs no escape and is valid UTF-8, between quotes; needs
// text.size() + 2 bytes.
char* put_plain_quoted(char* p, std::string_view text) {
    *p++ = '"';
    p = put(p, text);
    *p++ = '"';
    return p;
}

// Valid UTF-8 text between quotes with its escapes, the runs between them
// copied whole; needs kEscapeGrowth * text.size() + 2 bytes.
char* put_escaped_quoted(char* p, std::string_view text) {
    *p++ = '"';
    std::size_t run_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        p = put(p, text.substr(run_start, i - run_start));
        run_start = i + 1;
        p = put_escape(p, byte);
    }
    p = put(p, text.substr(run_start));
    *p++ = '"';
    return p;
}

// Plain text, the common case, is copied whole after one scan; text
// that is not valid UTF-8 is decoded first. `room(n)` gives the place for n
// bytes; the end of what was written is returned.
template <class Room>
char* write_json_string(std::string_view text, Room&& room) {
    TextScan scan = scan_text(text);
    if (scan.high && !is_valid_utf8(text)) {
        std::string decoded = decode_utf8_lossy(text);
        return put_escaped_quoted(room(kEscapeGrowth * decoded.size() + 2), decoded);
    }
    if (scan.escapes) return put_escaped_quoted(room(kEscapeGrowth * text.size() + 2), text);
    return put_plain_quoted(room(text.size() + 2), text);
}

}  // namespace

std::string json_f32_text(float value) { return float_text(value, kF32PlainMin, kF32PlainBelow); }

std::string json_f64_text(double value) { return float_text(value, kF64PlainMin, kF64PlainBelow); }

void append_json_string(std::string& out, std::string_view text) {
    std::size_t start = out.size();
    char* end = write_json_string(text, [&](std::size_t bytes) {
        out.resize(start + bytes);
        return out.data() + start;
    });
    out.resize(static_cast<std::size_t>(end - out.data()));  // the room asked for was an upper bound
}

JsonWriter::JsonWriter(std::string buffer) : out_(std::move(buffer)) { out_.resize(out_.capacity()); }

void JsonWriter::reserve(std::size_t bytes) {
    if (out_.size() < bytes) out_.resize(bytes);
}

void JsonWriter::grow(std::size_t bytes) {
    // Doubling keeps the copies of a growing text linear in its length.
    out_.resize(std::max(out_.size() * 2, length_ + bytes));
}

std::string JsonWriter::take() {
    out_.resize(length_);
    length_ = 0;
    return std::move(out_);
}

void JsonWriter::begin_object() {
    char* p = begin_value(1);
    *p++ = '{';
    end_at(p);
    ++depth_;
    need_comma_ = false;
}

void JsonWriter::end_object() {
    *room(1) = '}';
    ++length_;
    --depth_;
    need_comma_ = true;
}

void JsonWriter::begin_array() {
    char* p = begin_value(1);
    *p++ = '[';
    end_at(p);
    ++depth_;
    need_comma_ = false;
}

void JsonWriter::end_array() {
    *room(1) = ']';
    ++length_;
    --depth_;
    need_comma_ = true;
}

void JsonWriter::key(std::string_view name) {
    string(name);
    *room(1) = ':';
    ++length_;
    need_comma_ = false;  // the value follows the colon
}

void JsonWriter::string(std::string_view text) {
    // The comma goes in with the text: the room asked for includes it.
    bool comma = need_comma_ && depth_ > 0;
    need_comma_ = true;
    char* end = write_json_string(text, [&](std::size_t bytes) {
        char* p = room(bytes + 1);
        if (comma) *p++ = ',';
        return p;
    });
    end_at(end);
}

void JsonWriter::boolean(bool value) {
    char* p = put(begin_value(5), value ? "true" : "false");
    end_at(p);
}

void JsonWriter::null() {
    char* p = put(begin_value(4), "null");
    end_at(p);
}

void JsonWriter::u64(std::uint64_t value) {
    char* p = begin_value(kNumberRoom);
    p = std::to_chars(p, p + kNumberRoom, value).ptr;
    end_at(p);
}

void JsonWriter::i64(std::int64_t value) {
    char* p = begin_value(kNumberRoom);
    p = std::to_chars(p, p + kNumberRoom, value).ptr;
    end_at(p);
}

void JsonWriter::f32(float value) {
    char* p = put_float(begin_value(kNumberRoom), value, kF32PlainMin, kF32PlainBelow);
    end_at(p);
}

void JsonWriter::f64(double value) {
    char* p = put_float(begin_value(kNumberRoom), value, kF64PlainMin, kF64PlainBelow);
    end_at(p);
}

void JsonWriter::optional_string(const std::optional<std::string>& text) {
    if (text) string(*text);
    else null();
}

void JsonWriter::optional_u64(std::optional<std::uint64_t> value) {
    if (value) u64(*value);
    else null();
}

void JsonWriter::optional_f64(std::optional<double> value) {
    if (value) f64(*value);
    else null();
}

void JsonWriter::raw_value(std::string_view json) {
    char* p = put(begin_value(json.size()), json);
    end_at(p);
}

}  // namespace tarvo
