/*
 * Reads the values of one key out of INI-like game data text, together with the section each sits
 * in, and classifies and orders data file paths. SectionValueReader takes text through feed in
 * pieces of any size, joins them into lines and drops lines longer than kMaxDataLineBytes. It
 * hands each whole line to read_line, which tracks the current section and calls back for each
 * line that starts with the key. finish must be called last so that a final line without a newline
 * is read. collect_section_values runs that reader over a whole text at once.
 */
#include "icons/data_files.h"

#include <algorithm>

#include "common/text.h"
#include "common/utf8.h"

namespace tarvo {

namespace {

constexpr std::string_view kUnitsFolder = "war3.w3mod:units\\";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The value after the key: the text between quotation marks when it has both,
// else the text up to the first ','; trimmed.
SectionValue value_after_key(std::string_view rest) {
    rest = trim_white_space(rest);
    if (rest.starts_with('"')) {
        std::size_t closing = rest.find('"', 1);
        // A quoted value keeps its commas: the rest ` "Foot, man"` gives "Foot, man", while
        // `Foot,man` gives "Foot". An opening quote without a closing one falls through to the
        // comma rule.
        if (closing != std::string_view::npos) return {{}, std::string(rest.substr(1, closing - 1)), true};
    }
    return {{}, std::string(trim_white_space(rest.substr(0, rest.find(',')))), false};
}

}  // namespace

SectionValueReader::SectionValueReader(std::string_view key, OnValue on_value, bool file_bytes)
    : key_(key), on_value_(std::move(on_value)), drop_byte_order_mark_(file_bytes) {}

void SectionValueReader::feed(std::string_view piece) {
    for (;;) {
        std::size_t end = piece.find('\n');
        std::string_view part = piece.substr(0, end);
        // A line found to be too long is dropped whole up to its next '\n', across as many pieces
        // as it spans. Assigning a new string frees the buffer kept so far.
        if (!skipping_long_line_ && partial_.size() + part.size() > kMaxDataLineBytes) {
            skipping_long_line_ = true;
            partial_ = std::string();
        }
        if (end == std::string_view::npos) {
            // Text after the last '\n' waits in partial_. Example: feed("[a]\nNa") then
            // feed("me=x\n") reads "[a]", then "Name=x".
            if (!skipping_long_line_) partial_ += part;
            return;
        }
        if (skipping_long_line_) {
            skipping_long_line_ = false;
        } else if (partial_.empty()) {
            // A line that lies whole inside one piece is read without copying it.
            read_line(part);
        } else {
            partial_ += part;
            read_line(partial_);
            partial_.clear();
        }
        piece.remove_prefix(end + 1);
    }
}

void SectionValueReader::finish() {
    // Also resets the reader's line state, so a later feed starts a fresh line.
    if (!skipping_long_line_ && !partial_.empty()) read_line(partial_);
    partial_.clear();
    skipping_long_line_ = false;
}

void SectionValueReader::read_line(std::string_view line) {
    // U+FEFF is not white space: left in place it would spoil the first section header.
    if (at_first_line_ && drop_byte_order_mark_ && line.starts_with(kByteOrderMark)) {
        line.remove_prefix(kByteOrderMark.size());
    }
    at_first_line_ = false;
    // Removes the CR of a CRLF line end, which feed leaves in place.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The game's data files are nearly always plain ASCII.
    std::string decoded;
    if (!std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        decoded = decode_utf8_lossy(line);
        line = decoded;
    }
    line = trim_white_space(line);

    // A section header replaces the current section; lines before the first header are ignored.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        section_ = line.substr(1, line.size() - 2);
        return;
    }
    if (section_.empty() || !line.starts_with(key_)) return;
    SectionValue value = value_after_key(line.substr(key_.size()));
    // Lines whose value comes out empty are not passed on.
    if (value.value.empty()) return;
    value.section = section_;
    on_value_(value);
}

std::vector<SectionValue> collect_section_values(std::string_view text, std::string_view key) {
    std::vector<SectionValue> values;
    SectionValueReader reader(key, [&](SectionValue& value) { values.push_back(std::move(value)); }, false);
    reader.feed(text);
    reader.finish();
    return values;
}

bool is_units_txt_path(std::string_view path) {
    // Only files directly in the units folder: a '/' after the folder name rules the path out.
    return path.starts_with(kUnitsFolder) && path.ends_with(".txt") &&
           path.substr(kUnitsFolder.size()).find('/') == std::string_view::npos;
}

ObjectKind names_file_kind(std::string_view path) {
    // The order decides ties: a path containing both "item" and "ability" counts as an item, and
    // any path naming none of the three counts as a unit.
    if (path.find("upgrade") != std::string_view::npos) return ObjectKind::upgrade;
    if (path.find("item") != std::string_view::npos) return ObjectKind::item;
    if (path.find("ability") != std::string_view::npos) return ObjectKind::ability;
    return ObjectKind::unit;
}

void sort_in_file_order(std::vector<std::string>& paths) {
    std::sort(paths.begin(), paths.end());
    // Paths containing "skin" move ahead of all others. stable_partition keeps each group in the
    // sorted order set just before.
    std::stable_partition(paths.begin(), paths.end(),
                          [](const std::string& path) { return path.find("skin") != std::string::npos; });
}

}  // namespace tarvo
