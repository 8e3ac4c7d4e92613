// The command line: which of the 25 options wins and what its command gets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// The options in the order in which they are tested.
enum class Command {
    memscan, unitscan, clockwatch, clockshape, iconscan, casctree, iconbuild, cascgrep, cascget,
    apmscan, clockfind, clocknear, modesnap, modediff, extrascan, findstr, watchcheck, obscheck,
    shm, w3c, meta, games, replays, delete_match, youtube,
};

inline constexpr std::array<std::string_view, 25> kCommandOptions = {
    "--memscan",  "--unitscan",   "--clockwatch", "--clockshape", "--iconscan", "--casctree",
    "--iconbuild", "--cascgrep",  "--cascget",    "--apmscan",    "--clockfind", "--clocknear",
    "--modesnap", "--modediff",   "--extrascan",  "--findstr",    "--watchcheck", "--obscheck",
    "--shm",      "--w3c",        "--meta",       "--games",      "--replays",   "--delete-match",
    "--youtube",
};

std::string_view option_text(Command command);

// What one run of the program is asked to do.
struct CommandLine {
    // The first option of the table present anywhere; none means the window run.
    std::optional<Command> command;
    // Set when the option's arguments are missing or unreadable: this line goes
    // to standard error and no command runs.
    std::optional<std::string_view> usage;
    // Every argument after the option's first occurrence: for the memory
    // probes the bytes given (paths and search texts are used as they are),
    // for every other command UTF-8 texts (invalid bytes decoded lossily).
    std::vector<std::string> rest;
    // The argument right after the option (file name, text, battle tag, source).
    std::string next;
    // --w3c: the argument after the battle tag, when there is one.
    std::optional<std::string> opponent;
    // --games and --replays: the row count.
    std::uint32_t count = 0;
    // --delete-match: the game id.
    std::int64_t game_id = 0;
    // --clockwatch: the image offsets.
    std::vector<std::uint64_t> offsets;
};

// The process arguments as given, byte for byte, the program path first. (A
// Windows entry point converts its UTF-16 arguments to UTF-8 before this.)
std::vector<std::string> argument_bytes(int argc, char** argv);

// The index of the first argument equal to `option` byte for byte.
std::optional<std::size_t> find_option(const std::vector<std::string>& args, std::string_view option);

// Decimal digits with one optional leading "+"; nothing for anything else or a
// value beyond 32 bits.
std::optional<std::uint32_t> parse_u32_arg(std::string_view text);

// Decimal digits with one optional leading "+" or "-"; nothing for anything
// else or a value outside the i64 range.
std::optional<std::int64_t> parse_i64_arg(std::string_view text);

// Hexadecimal values, each after removing every leading "0x", with one optional
// "+"; the list ends at the first argument that does not read.
std::vector<std::uint64_t> parse_hex_list(const std::vector<std::string>& args);

CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace tarvo
