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
        if (closing != std::string_view::npos) return {{}, std::string(rest.substr(1, closing - 1)), true};
    }
    return {{}, std::string(trim_white_space(rest.substr(0, rest.find(',')))), false};
}

}  // namespace

std::vector<SectionValue> collect_section_values(std::string_view text, std::string_view key) {
    std::vector<SectionValue> values;
    std::string_view section;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trim_white_space(line);

        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        if (section.empty() || !line.starts_with(key)) continue;
        SectionValue value = value_after_key(line.substr(key.size()));
        if (value.value.empty()) continue;
        value.section = std::string(section);
        values.push_back(std::move(value));
    }
    return values;
}

bool is_units_txt_path(std::string_view path) {
    return path.starts_with(kUnitsFolder) && path.ends_with(".txt") &&
           path.substr(kUnitsFolder.size()).find('/') == std::string_view::npos;
}

ObjectKind names_file_kind(std::string_view path) {
    if (path.find("upgrade") != std::string_view::npos) return ObjectKind::upgrade;
    if (path.find("item") != std::string_view::npos) return ObjectKind::item;
    if (path.find("ability") != std::string_view::npos) return ObjectKind::ability;
    return ObjectKind::unit;
}

void sort_in_file_order(std::vector<std::string>& paths) {
    std::sort(paths.begin(), paths.end());
    std::stable_partition(paths.begin(), paths.end(),
                          [](const std::string& path) { return path.find("skin") != std::string::npos; });
}

std::string data_file_text(std::string_view bytes) {
    // U+FEFF is not white space: left in place it would spoil the first section header.
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    // The game's data files are nearly always plain ASCII.
    bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? std::string(bytes) : decode_utf8_lossy(bytes);
}

}  // namespace tarvo
