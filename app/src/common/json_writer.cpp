#include "common/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "common/byte_words.h"
#include "common/number_text.h"
#include "common/utf8.h"

namespace tarvo {

namespace {

// Shortest round-trip digits in plain notation between the limits, exponent
// notation outside them; a whole plain value keeps ".0".
template <class Float>
std::string float_text(Float value, Float plain_min, Float plain_below) {
    if (!std::isfinite(value)) return "null";
    Float magnitude = std::fabs(value);
    bool plain = magnitude == 0 || (magnitude >= plain_min && magnitude < plain_below);
    ShortestDigits digits = shortest_digits(value);
    return plain ? plain_digits_text(digits, true) : exponent_digits_text(digits);
}

}  // namespace

std::string json_f32_text(float value) { return float_text<float>(value, 1e-6f, 1e13f); }

std::string json_f64_text(double value) { return float_text<double>(value, 1e-5, 1e16); }

namespace {

// Some byte of the word needs an escape: a control byte, '"' or '\\'. Bytes of
// 0x80 and above belong to UTF-8 sequences and are copied as they are.
bool needs_escape(std::uint64_t word) {
    using namespace byte_words;
    return has_byte_below(word, 0x20) || has_byte(word, '"') || has_byte(word, '\\');
}

void append_escaped(std::string& out, unsigned char byte) {
    static const char kHex[] = "0123456789abcdef";
    switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
    }
}

// Writes `text` quoted and escaped; says whether every byte was below 0x80.
// Clean words are skipped eight bytes at a time and copied in one run; only a
// word that holds a byte to escape is gone through byte by byte.
bool append_quoted(std::string& out, std::string_view text) {
    std::uint64_t seen = 0;  // every word or'ed together, for its high bits
    out += '"';
    std::size_t run_start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t count = std::min<std::size_t>(8, text.size() - i);
        std::uint64_t word = byte_words::load(text.data() + i, count);
        seen |= word;
        if (!needs_escape(word)) {
            i += count;
            continue;
        }
        for (std::size_t end = i + count; i < end; ++i) {
            unsigned char byte = static_cast<unsigned char>(text[i]);
            if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
            out.append(text.data() + run_start, i - run_start);
            run_start = i + 1;
            append_escaped(out, byte);
        }
    }
    out.append(text.data() + run_start, text.size() - run_start);
    out += '"';
    return !byte_words::has_high_byte(seen);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    // ASCII text, the common case, is written in one scan; other text is
    // checked afterwards and, when it is not valid UTF-8, written again.
    std::size_t start = out.size();
    if (append_quoted(out, text) || is_valid_utf8(text)) return;
    out.resize(start);
    append_quoted(out, decode_utf8_lossy(text));
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!has_item_.empty()) {
        if (has_item_.back()) out_ += ',';
        has_item_.back() = true;
    }
}

void JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    has_item_.push_back(false);
}

void JsonWriter::end_object() {
    out_ += '}';
    has_item_.pop_back();
}

void JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    has_item_.push_back(false);
}

void JsonWriter::end_array() {
    out_ += ']';
    has_item_.pop_back();
}

void JsonWriter::key(std::string_view name) {
    before_value();
    append_json_string(out_, name);
    out_ += ':';
    after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

void JsonWriter::u64(std::uint64_t value) {
    before_value();
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
}

void JsonWriter::i64(std::int64_t value) {
    before_value();
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
}

void JsonWriter::f32(float value) {
    before_value();
    out_ += json_f32_text(value);
}

void JsonWriter::f64(double value) {
    before_value();
    out_ += json_f64_text(value);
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

}  // namespace tarvo
