// The compact JSON writer that every document of ours goes through: fixed key
// order as the caller writes it, no white space, numbers in their exact
// shortest text, and text that is always valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

class JsonWriter {
public:
    // Writes into `buffer`: its bytes are overwritten and its whole capacity is
    // room, so a buffer kept from an earlier document of about the same size
    // needs no growing.
    explicit JsonWriter(std::string buffer = {});

    // Room for this many bytes before the text first has to grow.
    void reserve(std::size_t bytes);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();

    // Writes a member key; the next value written is its value.
    void key(std::string_view name);
    // A key written as a literal: its length is known here, so plain ASCII
    // goes in with a few moves. Anything else takes the general path.
    template <std::size_t N>
    void key(const char (&name)[N]) {
        constexpr std::size_t n = N - 1;
        if (name[n] != '\0' || !plain_ascii(name, n)) return key(std::string_view(name, name[n] == '\0' ? n : N));
        char* p = begin_value(n + 3);
        *p++ = '"';
        std::memcpy(p, name, n);
        p += n;
        *p++ = '"';
        *p++ = ':';
        end_at(p);
        need_comma_ = false;  // the value follows the colon
    }

    // Text: invalid UTF-8 is written as U+FFFD, one per invalid subpart.
    void string(std::string_view text);
    void boolean(bool value);
    void null();
    void u64(std::uint64_t value);
    void i64(std::int64_t value);
    // Shortest text that reads back as the same float of that width; a whole
    // value keeps ".0"; a value that is not finite is written as null.
    void f32(float value);
    void f64(double value);

    // Convenience for optional values: absent is written as null.
    void optional_string(const std::optional<std::string>& text);
    void optional_u64(std::optional<std::uint64_t> value);
    void optional_f64(std::optional<double> value);

    // One whole value that a JsonWriter wrote earlier (a member kept from an
    // earlier document), copied as it is.
    void raw_value(std::string_view json);

    std::string_view text() const { return std::string_view(out_.data(), length_); }
    std::string take();

private:
    // Printable ASCII without '"' and '\\': copied between quotes as it is.
    static bool plain_ascii(const char* text, std::size_t size) {
        bool plain = true;
        for (std::size_t i = 0; i < size; ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            plain &= c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
        }
        return plain;
    }

    // Room for `bytes` after the comma that the value needs before it in its
    // container, if any; the value that follows is counted as written.
    char* begin_value(std::size_t bytes) {
        char* p = room(bytes + 1);
        if (need_comma_ && depth_ > 0) *p++ = ',';
        need_comma_ = true;
        return p;
    }
    // Makes room for `bytes` more and returns where they go.
    char* room(std::size_t bytes) {
        if (out_.size() - length_ < bytes) grow(bytes);
        return out_.data() + length_;
    }
    void grow(std::size_t bytes);
    // The text now ends at `p`, inside out_.
    void end_at(const char* p) { length_ = static_cast<std::size_t>(p - out_.data()); }

    // The text is the first length_ bytes; the rest of out_ is room to write
    // into, so that each value written is one bounds check and a copy.
    std::string out_;
    std::size_t length_ = 0;
    int depth_ = 0;            // open containers
    bool need_comma_ = false;  // a value was written in the open container, and no key since
};

// The number texts of the writer, usable on their own.
std::string json_f32_text(float value);
std::string json_f64_text(double value);

// Appends `text` as a JSON string literal (quotes included) to `out`.
void append_json_string(std::string& out, std::string_view text);

}  // namespace tarvo
