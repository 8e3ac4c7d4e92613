// Readers of the game's text data files: the names files ("...strings.txt")
// and the unit data files that name each object's art.
#pragma once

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

// The values of `key` (exact, case-sensitive, e.g. "Name=") in line order,
// each with the section it stands in. A value ends at its first ',' unless it
// is quoted; lines outside a section, empty sections and empty values give
// nothing.
std::vector<SectionValue> collect_section_values(std::string_view text, std::string_view key);

// A unit data file: "war3.w3mod:units\" + a file name without '/' + ".txt".
bool is_units_txt_path(std::string_view path);

// The kind of the names in a names file, from its whole path: "upgrade" first,
// then "item", then "ability", else units.
ObjectKind names_file_kind(std::string_view path);

// Byte order, then every path containing "skin" moved ahead of the others
// (keeping that order in each group), so the skin files' values win.
void sort_in_file_order(std::vector<std::string>& paths);

// The file's bytes as text: lenient UTF-8, without a leading byte order mark.
std::string data_file_text(std::string_view bytes);

}  // namespace tarvo
