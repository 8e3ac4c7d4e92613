/*
 * Implements the command-line storage tools. Each one finds the install or takes one, opens its
 * CASC storage and builds a text report. Errors, the missing install included, come back as report
 * lines ending in a newline, so callers can print the result as it stands. sorted_paths and
 * line_at shape the listings, and kSamples drives the sample lines of the icon build.
 */
#include "icons/tools/storage_tools.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "casc/casc_storage.h"
#include "common/text.h"
#include "common/utf8.h"
#include "icons/icon_set.h"
#include "icons/names_icons_builder.h"
#include "icons/object_names.h"
#include "icons/tools/game_install.h"
#include "icons/tools/output_file.h"
#include "mem/mod/game_client.h"

namespace tarvo {

namespace {

constexpr std::size_t kGrepMaxFiles = 20;
constexpr std::size_t kScanShownPaths = 40;
constexpr std::size_t kShownBytes = 64;

// Decoded lossily so a path that is not valid UTF-8 still prints.
std::string path_text(const std::filesystem::path& path) { return decode_utf8_lossy(path.string()); }

long long milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The storage of the found install, or the report line saying why there is none.
Result<CascStorage> open_found_storage() {
    auto install = find_install();
    // The newline is added here so the caller can return the error as its whole report.
    if (!install) return make_error(fmt::format("{}\n", kNoInstallFound));
    auto storage = casc_open(*install);
    if (!storage) return make_error(fmt::format("open failed: {}\n", storage.error()));
    return storage;
}

// Gives the error line naming the file when the write fails, else the success text the caller
// prepared.
std::string write_report(const std::string& file, std::string_view bytes, std::string_view written) {
    Status status = write_output_file(file, bytes);
    if (!status) return fmt::format("{}: {}\n", file, status.error());
    return std::string(written);
}

// The line around `at`, without its line ends, trimmed.
std::string_view line_at(std::string_view text, std::size_t at) {
    // rfind from at finds the newline before the line, and a missing one means the line starts the
    // text. Example: in "a\n  b c \nd" with at on 'c', begin is just past the first newline, end
    // is the second, and the result is "b c".
    std::size_t before = text.rfind('\n', at);
    std::size_t begin = before == std::string_view::npos ? 0 : before + 1;
    std::size_t end = std::min(text.find('\n', at), text.size());
    return trim_white_space(text.substr(begin, end - begin));
}

// An empty filter keeps every path, since finding an empty string returns 0. The sort fixes the
// listing order whatever order storage.files holds.
std::vector<std::string> sorted_paths(const CascStorage& storage, std::string_view filter) {
    std::vector<std::string> paths;
    for (const auto& [path, keys] : storage.files) {
        if (path.find(filter) != std::string::npos) paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A code to show in the icon build report and the name lookup for its kind; every entry uses one
// of the object_names lookups.
struct Sample {
    std::string_view code;
    std::optional<std::string_view> (*name)(std::uint8_t, std::string_view);
};

constexpr Sample kSamples[] = {
    {"hfoo", unit_name}, {"Obla", unit_name}, {"stwp", item_name}, {"AOwk", ability_name}, {"Rorb", upgrade_name},
};

}  // namespace

std::string cli_cascget(const std::vector<std::string>& args) {
    if (args.empty()) return "usage: tarvo.exe --cascget <path in storage> [<out file>]\n";
    auto storage = open_found_storage();
    if (!storage) return storage.error();
    auto bytes = casc_read_file(*storage, args[0]);
    if (!bytes) return fmt::format("{}\n", bytes.error());
    if (args.size() >= 2) return write_report(args[1], *bytes, fmt::format("{} bytes -> {}\n", bytes->size(), args[1]));
    // Text files are printed whole after the byte count; other files get the hex listing below.
    if (is_valid_utf8(*bytes)) return fmt::format("{} bytes\n{}", bytes->size(), *bytes);

    std::string report = fmt::format("{} bytes, not text; first {}: [", bytes->size(), kShownBytes);
    // At most the first 64 bytes, each as two lower-case hex digits separated by commas, e.g. [0a,
    // ff, 3c].
    std::size_t shown = std::min(bytes->size(), kShownBytes);
    for (std::size_t i = 0; i < shown; ++i) {
        fmt::format_to(std::back_inserter(report), "{}{:02x}", i == 0 ? "" : ", ",
                       static_cast<unsigned char>((*bytes)[i]));
    }
    report += "]\n";
    return report;
}

std::string cli_cascgrep(const std::vector<std::string>& args) {
    if (args.empty()) return "usage: tarvo.exe --cascgrep <text> [<path filter>]\n";
    // Needle, filter and each file's text are all lower-cased, so the search ignores case; the
    // line shown comes from the lower-cased text.
    std::string needle = unicode_lower(args[0]);
    std::string filter = args.size() >= 2 ? unicode_lower(args[1]) : std::string();
    auto storage = open_found_storage();
    if (!storage) return storage.error();

    std::vector<std::string> paths = sorted_paths(*storage, filter);
    std::string report = fmt::format("searching {} files for {}\n", paths.size(), needle);
    std::size_t matches = 0;
    for (const std::string& path : paths) {
        // Checked before reading, so no file is read after the twentieth match; files are taken in
        // sorted path order.
        if (matches == kGrepMaxFiles) break;
        auto bytes = casc_read_file(*storage, path);
        // Unreadable and non-UTF-8 files are skipped without a report line and are not counted.
        if (!bytes || !is_valid_utf8(*bytes)) continue;
        std::string text = unicode_lower(*bytes);
        std::size_t at = text.find(needle);
        if (at == std::string::npos) continue;
        ++matches;
        fmt::format_to(std::back_inserter(report), "  {}\n      {}\n", path, line_at(text, at));
    }
    fmt::format_to(std::back_inserter(report), "files mentioning it: {}\n", matches);
    return report;
}

std::string cli_iconscan(const std::vector<std::string>& args) {
    std::string filter = args.empty() ? std::string() : unicode_lower(args[0]);
    std::filesystem::path install;
    // A directory as the second argument replaces the search for an install; a filter alone still
    // searches.
    if (args.size() >= 2) {
        install = args[1];
    } else if (auto found = find_install()) {
        install = *found;
    } else {
        return "no Warcraft III install found; pass one: --iconscan <filter> <dir>\n";
    }
    std::string report = fmt::format("install : {}\n", path_text(install));
    fmt::format_to(std::back_inserter(report), "running : {}\n", running_game_path().value_or("no client open"));

    // The time shown covers opening the storage and collecting the sorted paths.
    auto start = std::chrono::steady_clock::now();
    auto storage = casc_open(install);
    if (!storage) {
        fmt::format_to(std::back_inserter(report), "open    : failed \u2014 {}\n", storage.error());
        return report;
    }
    std::vector<std::string> paths = sorted_paths(*storage, "");
    fmt::format_to(std::back_inserter(report), "opened  : {} files in {} ms\n", paths.size(), milliseconds_since(start));

    std::size_t kept = 0;
    for (const std::string& path : paths) {
        if (path.find(filter) == std::string::npos) continue;
        // kept counts every match while only the first 40 are listed; the 41st match raises kept
        // to 41 but prints nothing.
        if (kept++ < kScanShownPaths) fmt::format_to(std::back_inserter(report), "  {}\n", path);
    }
    fmt::format_to(std::back_inserter(report), "matching: {}\n", kept);
    return report;
}

std::string cli_iconbuild(const std::vector<std::string>& args) {
    auto start = std::chrono::steady_clock::now();
    auto icons = build_names_and_icons();
    if (!icons) return fmt::format("build failed: {}\n", icons.error());
    long long elapsed = milliseconds_since(start);

    std::string report = fmt::format("install : {}\nicons   : {} ids in {} ms\nnames   : {} from the game\n",
                                     icons->install, icons->icons.size(), elapsed, name_count(loaded_object_names()));
    for (const Sample& sample : kSamples) {
        // Samples are always named in English; the icon is looked up by the same code.
        std::optional<std::string_view> name = sample.name(english_language, sample.code);
        std::optional<IconBytes> png = icon_lookup(*icons, sample.code);
        std::string icon_text = png ? fmt::format("{} bytes of png", (*png)->size()) : "no icon";
        fmt::format_to(std::back_inserter(report), "  {} {} {}\n", align_left(sample.code, 6),
                       align_left(name.value_or("(no name)"), 28), icon_text);
    }
    // Writing needs both the id and the out file; a lone id is ignored.
    if (args.size() >= 2) {
        std::optional<IconBytes> png = icon_lookup(*icons, args[0]);
        if (!png) {
            fmt::format_to(std::back_inserter(report), "{} has no icon\n", args[0]);
        } else {
            report += write_report(args[1], **png, fmt::format("wrote {} bytes to {}\n", (*png)->size(), args[1]));
        }
    }
    return report;
}

}  // namespace tarvo
