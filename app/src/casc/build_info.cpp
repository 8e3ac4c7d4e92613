/*
 * Reads the install's build information table and its build configuration file as UTF-8 text.
 * read_build_info takes the build key from the first active row of the bar-separated .build.info
 * table. read_build_config turns that key into a path under Data/config and parses its "name =
 * value" lines into a BuildConfig, whose values value_tokens splits on Unicode white space.
 */
#include "casc/build_info.h"

#include <optional>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "platform/file_read.h"
#include "common/text.h"
#include "common/utf8.h"

namespace tarvo {

namespace {

// Both files are a few kilobytes; anything this large is not one of them.
constexpr std::uint64_t kMaxTextFileBytes = 16u << 20;

// The file as UTF-8 text; the error is the system's text alone.
Result<std::string> read_text_file(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path, kMaxTextFileBytes);
    // A read error passes on as its bare text, and each caller adds its own context.
    if (!bytes) return bytes;
    if (!is_valid_utf8(*bytes)) return make_error("the file is not valid UTF-8");
    return bytes;
}

std::vector<std::string_view> split_cells(std::string_view row) {
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    for (;;) {
        // "a|b|" gives "a", "b" and an empty last cell; a row with no bar is one cell.
        std::size_t bar = row.find('|', start);
        if (bar == std::string_view::npos) {
            cells.push_back(row.substr(start));
            return cells;
        }
        cells.push_back(row.substr(start, bar - start));
        start = bar + 1;
    }
}

std::optional<std::size_t> find_column(const std::vector<std::string_view>& header, std::string_view name) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        // The first header cell beginning with the name wins.
        if (header[i].starts_with(name)) return i;
    }
    return std::nullopt;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::vector<std::string_view> split_text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A final newline adds no empty line, and empty text gives no lines: "a\r\n\nb" gives "a", ""
    // and "b".
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::size_t end = lf;
        // Only a carriage return right before a line feed is dropped; one elsewhere stays in the
        // line.
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = lf + 1;
    }
    return lines;
}

std::vector<std::string_view> value_tokens(std::string_view value) {
    std::vector<std::string_view> tokens;
    std::size_t offset = 0;
    std::size_t token_start = std::string_view::npos;
    while (offset < value.size()) {
        std::size_t start = offset;
        // Reads the code point at offset and advances offset past it; a token runs from a
        // non-white code point up to the next white one, so "a  b" gives "a" and "b".
        bool white = u_isUWhiteSpace(static_cast<UChar32>(next_code_point(value, offset)));
        if (white && token_start != std::string_view::npos) {
            tokens.push_back(value.substr(token_start, start - token_start));
            token_start = std::string_view::npos;
        } else if (!white && token_start == std::string_view::npos) {
            token_start = start;
        }
    }
    if (token_start != std::string_view::npos) tokens.push_back(value.substr(token_start));
    return tokens;
}

Result<std::string> read_build_info(const std::filesystem::path& install_dir) {
    auto text = read_text_file(install_dir / ".build.info");
    if (!text) return make_error("no .build.info: " + text.error());

    std::vector<std::string_view> lines = split_text_lines(*text);
    // With no lines at all the header is one empty cell, so the Build Key check below reports the
    // missing column.
    std::vector<std::string_view> header = split_cells(lines.empty() ? std::string_view() : lines[0]);
    // "Build Key" and "Active" are matched as prefixes: the cells carry a type after the name.
    std::optional<std::size_t> key_column = find_column(header, "Build Key");
    if (!key_column) return make_error("no Build Key column in .build.info");
    std::optional<std::size_t> active_column = find_column(header, "Active");

    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string_view> cells = split_cells(lines[i]);
        if (cells.size() <= *key_column) continue;
        // Without an Active column, the first row long enough to hold a key is taken; with one,
        // its cell must be exactly "1".
        if (active_column && (cells.size() <= *active_column || cells[*active_column] != "1")) continue;
        return std::string(cells[*key_column]);
    }
    return make_error("no active branch in .build.info");
}

Result<BuildConfig> read_build_config(const std::filesystem::path& install_dir, std::string_view build_key) {
    // Two two-character folder levels need four characters: key abcd12 is read from
    // Data/config/ab/cd/abcd12.
    if (build_key.size() < 4) return make_error(fmt::format("build key {} is too short", build_key));
    // The key becomes folder and file names: only hexadecimal digits may get that far.
    for (char c : build_key) {
        if (!is_hex_digit(c)) return make_error(fmt::format("build key {} is not hexadecimal", build_key));
    }
    std::filesystem::path path = install_dir / "Data" / "config" / std::string(build_key.substr(0, 2)) /
                                 std::string(build_key.substr(2, 2)) / std::string(build_key);
    auto text = read_text_file(path);
    if (!text) return make_error(fmt::format("{}: {}", path.string(), text.error()));

    BuildConfig config;
    std::vector<std::string_view> lines = split_text_lines(*text);
    parse_config_lines(lines, config);
    return config;
}

void parse_config_lines(std::span<const std::string_view> lines, BuildConfig& config) {
    for (std::string_view line : lines) {
        // Lines starting with # are skipped, and so is any line without the exact separator " = ".
        if (line.starts_with('#')) continue;
        // The first " = " splits the line, so "a = b = c" gives name a and value "b = c"; a later
        // line with the same name replaces the earlier value.
        std::size_t equals = line.find(" = ");
        if (equals == std::string_view::npos) continue;
        std::string_view name = trim_white_space(line.substr(0, equals));
        std::string_view value = trim_white_space(line.substr(equals + 3));
        config.insert_or_assign(std::string(name), std::string(value));
    }
}

}  // namespace tarvo
