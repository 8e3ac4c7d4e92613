/*
 * Turns the raw argument list into a CommandLine. The command is the first entry of
 * kCommandOptions, in table order, that appears anywhere among the arguments; only the arguments
 * after it are kept as rest, decoded lossily to UTF-8 except for the memory probes. Per-command
 * checks then fill next, opponent, count, game_id or offsets, or set a usage line that the caller
 * prints instead of running anything.
 */
#include "main/command_line.h"

#include <algorithm>
#include <charconv>

#include "common/digit_text.h"
#include "common/utf8.h"
#include "mem/unitscan/probe_parsers.h"

namespace tarvo {

namespace {

constexpr std::string_view kUsageClockwatch = "usage: tarvo.exe --clockwatch <rva> [<rva>...]   (hex, no 0x needed)";
constexpr std::string_view kUsageCasctree = "usage: tarvo.exe --casctree <vfs-root|vfs-N> <out file>";
constexpr std::string_view kUsageModesnap = "usage: tarvo.exe --modesnap <file>";
constexpr std::string_view kUsageModediff = "usage: tarvo.exe --modediff <file>";
constexpr std::string_view kUsageFindstr = "usage: tarvo.exe --findstr <text>";
constexpr std::string_view kUsageWatchcheck = "usage: tarvo.exe --watchcheck <battleTag>";
constexpr std::string_view kUsageW3c = "usage: tarvo.exe --w3c <battleTag> [opponent]";
constexpr std::string_view kUsageDeleteMatch = "usage: tarvo.exe --delete-match <id>   (ids come from --replays)";
constexpr std::string_view kUsageYoutube = "usage: tarvo.exe --youtube <channel | @handle | videoId | url>";

// The usage line of an option that needs the argument after it.
std::optional<std::string_view> next_element_usage(Command command) {
    switch (command) {
        case Command::modesnap: return kUsageModesnap;
        case Command::modediff: return kUsageModediff;
        case Command::findstr: return kUsageFindstr;
        case Command::watchcheck: return kUsageWatchcheck;
        case Command::w3c: return kUsageW3c;
        case Command::delete_match: return kUsageDeleteMatch;
        case Command::youtube: return kUsageYoutube;
        default: return std::nullopt;
    }
}

// The memory probes write a file at the path given and search a text's own
// bytes, so they take the arguments as they are.
bool takes_argument_bytes(Command command) {
    switch (command) {
        case Command::unitscan:
        case Command::clockwatch:
        case Command::clockshape:
        case Command::apmscan:
        case Command::clockfind:
        case Command::clocknear:
        case Command::modesnap:
        case Command::modediff:
        case Command::extrascan:
        case Command::findstr: return true;
        default: return false;
    }
}

}  // namespace

// Indexes kCommandOptions by the enum's value, so the table's order must match the Command
// enumerators; parse_command_line casts indexes back the same way.
std::string_view option_text(Command command) { return kCommandOptions[static_cast<std::size_t>(command)]; }

std::vector<std::string> argument_bytes(int argc, char** argv) {
    std::vector<std::string> args;
    // Null argv entries become empty strings; argv[0], the program path, is kept as the first
    // element.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return args;
}

std::optional<std::size_t> find_option(const std::vector<std::string>& args, std::string_view option) {
    // Matches whole arguments exactly and returns the first occurrence; an argument with extra
    // text after the option does not match.
    auto found = std::find(args.begin(), args.end(), option);
    if (found == args.end()) return std::nullopt;
    return static_cast<std::size_t>(found - args.begin());
}

std::optional<std::uint32_t> parse_u32_arg(std::string_view text) {
    return parse_digits<std::uint32_t>(without_plus(text), 10);
}

std::optional<std::int64_t> parse_i64_arg(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        // The minus sign stays with the digits so that the i64 minimum reads.
        if (!all_digits(text.substr(1), 10)) return std::nullopt;
        // Example: "-9223372036854775808" parses whole here, while "-9223372036854775809" sets ec
        // to out of range and gives none.
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return value;
    }
    return parse_digits<std::int64_t>(without_plus(text), 10);
}

// Reads arguments until the first one that is not hex: "1a2b zz 3c" gives only 0x1a2b, and a
// non-hex first argument gives an empty list.
std::vector<std::uint64_t> parse_hex_list(const std::vector<std::string>& args) {
    std::vector<std::uint64_t> values;
    for (const std::string& text : args) {
        std::optional<std::uint64_t> value = parse_hex_arg(text);
        if (!value) break;
        values.push_back(*value);
    }
    return values;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine line;
    std::size_t position = 0;
    // Searches in table order, not argument order: when two options are given, the one listed
    // earlier in kCommandOptions wins wherever it stands.
    for (std::size_t i = 0; i < kCommandOptions.size(); ++i) {
        if (std::optional<std::size_t> found = find_option(args, kCommandOptions[i])) {
            line.command = static_cast<Command>(i);
            position = *found;
            break;
        }
    }
    // No option: the caller runs the window.
    if (!line.command) return line;
    const Command command = *line.command;

    // Everything before the option, argv[0] included, is dropped.
    line.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(position) + 1, args.end());
    if (!takes_argument_bytes(command)) {
        for (std::string& arg : line.rest) arg = decode_utf8_lossy(arg);
    }
    // next is the first following argument, or empty when there is none.
    const bool has_next = !line.rest.empty();
    if (has_next) line.next = line.rest[0];

    // Commands that require an argument stop here when none follows, before their own checks read
    // next.
    if (std::optional<std::string_view> usage = next_element_usage(command); usage && !has_next) {
        line.usage = usage;
        return line;
    }
    switch (command) {
        case Command::w3c:
            if (line.rest.size() >= 2) line.opponent = line.rest[1];
            break;
        case Command::games:
        case Command::replays: {
            std::optional<std::uint32_t> count = has_next ? parse_u32_arg(line.next) : std::nullopt;
            // A missing or unreadable count falls back to 20 games or 10 replays: "--replays abc"
            // lists 10.
            line.count = count.value_or(command == Command::games ? 20 : 10);
            break;
        }
        case Command::delete_match:
            // next is present here, since the check above returned otherwise; an id that does not
            // parse gives the usage line.
            if (std::optional<std::int64_t> id = parse_i64_arg(line.next)) {
                line.game_id = *id;
            } else {
                line.usage = kUsageDeleteMatch;
            }
            break;
        case Command::clockwatch:
            line.offsets = parse_hex_list(line.rest);
            // Needs at least one hex offset right after the option.
            if (line.offsets.empty()) line.usage = kUsageClockwatch;
            break;
        case Command::findstr:
            // An empty text would match everywhere: it is refused like a missing one.
            if (line.next.empty()) line.usage = kUsageFindstr;
            break;
        case Command::casctree:
            // run_command reads rest[0] and rest[1] unchecked, so fewer than two arguments must
            // end in the usage line.
            if (line.rest.size() < 2) line.usage = kUsageCasctree;
            break;
        default:
            break;
    }
    return line;
}

}  // namespace tarvo
