// Readers of the game's text data files: the names files ("...strings.txt")
// and the unit data files that name each object's art.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "icons/object_names.h"

namespace tarvo {

// One "key=value" line of a section.
struct SectionValue {
    std::string section;  // the text between the brackets, as written
    std::string value;
    // The value was written in quotation marks: it is the text between them,
    // commas included, and must not be cut at a comma again.
    bool quoted = false;
};

// Longer lines are no data: they carry neither a section nor a value, and
// only this much of one is ever held.
inline constexpr std::size_t kMaxDataLineBytes = std::size_t{1} << 20;

// Reads the values of `key` (exact, case-sensitive, e.g. "Name=") as the text
// arrives in pieces of any size, handing each to `on_value` with the section
// it stands in, in line order: a file is read without ever being held whole.
// A value ends at its first ',' unless it is quoted; lines outside a section,
// empty sections and empty values give nothing. Each line is decoded as
// lenient UTF-8 (invalid bytes become U+FFFD).
class SectionValueReader {
public:
    using OnValue = std::function<void(SectionValue& value)>;

    // `file_bytes`: the text is a data file as stored, whose one leading
    // byte-order mark is dropped.
    SectionValueReader(std::string_view key, OnValue on_value, bool file_bytes);

    void feed(std::string_view piece);
    // Reads a last line that has no line end.
    void finish();

private:
    void read_line(std::string_view line);

    std::string key_;
    OnValue on_value_;
    bool drop_byte_order_mark_;
    bool at_first_line_ = true;
    std::string section_;
    // The start of a line that an earlier piece began.
    std::string partial_;
    bool skipping_long_line_ = false;
};

// The values of `key` in a whole text, as SectionValueReader hands them on.
std::vector<SectionValue> collect_section_values(std::string_view text, std::string_view key);

// A unit data file: "war3.w3mod:units\" + a file name without '/' + ".txt".
bool is_units_txt_path(std::string_view path);

// The kind of the names in a names file, from its whole path: "upgrade" first,
// then "item", then "ability", else units.
ObjectKind names_file_kind(std::string_view path);

// Byte order, then every path containing "skin" moved ahead of the others
// (keeping that order in each group), so the skin files' values win.
void sort_in_file_order(std::vector<std::string>& paths);

}  // namespace tarvo
