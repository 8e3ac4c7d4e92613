/*
 * Tests the command-line parser: the unsigned 32-bit, signed 64-bit and hex-list number readers;
 * find_option; and parse_command_line. parse_command_line picks a Command by testing the options
 * of kCommandOptions in table order. It then reads that command's arguments from the elements
 * after the option's first occurrence, filling count, game_id, offsets, next, opponent or rest, or
 * setting a usage text instead. The last test, with argument_bytes, shows which commands get the
 * raw bytes of their arguments and which get them as text.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/command_line.h"

namespace tarvo {
namespace {

using Args = std::vector<std::string>;

// parse_command_line expects the program path in front, as argv has it.
Args with_program(Args rest) {
    rest.insert(rest.begin(), "tarvo.exe");
    return rest;
}

TEST(CommandLine, U32Arguments) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"0", 0u},         {"20", 20u},       {"+5", 5u},          {"007", 7u},
        {"4294967295", 4294967295u},          {"4294967296", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"-1", std::nullopt},
        {"-0", std::nullopt}, {"++1", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"1e3", std::nullopt}, {"0x10", std::nullopt}, {"\xD9\xA3", std::nullopt},  // Arabic-Indic three
        {"99999999999999999999999", std::nullopt},
    };
    // Only decimal digits with at most one leading '+' are accepted. Any '-' is refused, even on
    // zero, and so are spaces, exponents, hex, non-ASCII digits and anything above 4294967295;
    // 4294967296 is one past that limit.
    for (const Case& c : cases) EXPECT_EQ(parse_u32_arg(c.text), c.value) << '"' << c.text << '"';
}

TEST(CommandLine, I64Arguments) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"0", 0},    {"42", 42},   {"+42", 42},  {"-42", -42}, {"-0", 0},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},  {"-9223372036854775809", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"+-1", std::nullopt},
        {"-+1", std::nullopt}, {"--1", std::nullopt}, {"x", std::nullopt}, {"12a", std::nullopt},
        {" 1", std::nullopt},
    };
    // One leading sign of either kind is allowed, and -0 reads as 0 here, unlike the unsigned
    // reader; both ends of the int64 range are reached, and one step past either is refused.
    for (const Case& c : cases) EXPECT_EQ(parse_i64_arg(c.text), c.value) << '"' << c.text << '"';
}

TEST(CommandLine, HexListStopsAtFirstUnreadableElement) {
    struct Case {
        Args args;
        std::vector<std::uint64_t> values;
    } cases[] = {
        {{"0x0x1a", "zz", "2b"}, {0x1a}},
        {{"1a", "0x2B", "+ff"}, {0x1a, 0x2b, 0xff}},
        {{"0x+10"}, {0x10}},
        {{"ffffffffffffffff"}, {0xffffffffffffffffULL}},
        {{"10000000000000000"}, {}},  // more than 64 bits
        {{"0X1a"}, {}},               // only a lower-case x is removed
        {{"0x"}, {}},
        {{"0x0x"}, {}},
        {{""}, {}},
        {{"+"}, {}},
        {{"-1"}, {}},
        {{"zz", "1a"}, {}},
        {{}, {}},
    };
    // A lower-case 0x is stripped even when repeated, and a '+' may follow. The list ends at the
    // first element that is empty, negative, wider than 64 bits or not hex, keeping what came
    // before: 0x0x1a, zz, 2b gives only 0x1a.
    for (const Case& c : cases) EXPECT_EQ(parse_hex_list(c.args), c.values) << testing::PrintToString(c.args);
}

TEST(CommandLine, FindOptionMatchesWholeArgumentsAndTheProgramPath) {
    Args args = {"--games", "x", "--games", "--GAMES"};
    EXPECT_EQ(find_option(args, "--games"), 0u);  // the program path takes part in the search
    EXPECT_EQ(find_option(args, "--GAMES"), 3u);
    EXPECT_EQ(find_option(args, "--game"), std::nullopt);
    EXPECT_EQ(find_option({}, "--games"), std::nullopt);
}

// --games before --memscan still gives memscan, so the order of the table decides, not the order
// of the arguments.
TEST(CommandLine, OptionsAreTestedInTableOrder) {
    struct Case {
        Args args;
        std::optional<Command> command;
    } cases[] = {
        {{"--games", "--memscan"}, Command::memscan},
        {{"--memscan", "--games"}, Command::memscan},
        {{"--youtube", "x", "--delete-match", "5"}, Command::delete_match},
        {{"--shm", "--obscheck"}, Command::obscheck},
        {{"--meta", "--w3c", "tag"}, Command::w3c},
        {{"--GAMES"}, std::nullopt},   // case matters
        {{"games"}, std::nullopt},
        {{"--games=5"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_command_line(with_program(c.args)).command, c.command) << testing::PrintToString(c.args);
    }
    // Every option of the table is found on its own.
    for (std::size_t i = 0; i < kCommandOptions.size(); ++i) {
        // With two numbers after it, each option parses without a usage; a Command's value is its
        // option's index in kCommandOptions, and option_text maps it back.
        CommandLine line = parse_command_line(with_program({std::string(kCommandOptions[i]), "1", "2"}));
        EXPECT_EQ(line.command, static_cast<Command>(i)) << kCommandOptions[i];
        EXPECT_EQ(line.usage, std::nullopt) << kCommandOptions[i];
        EXPECT_EQ(option_text(static_cast<Command>(i)), kCommandOptions[i]);
    }
}

TEST(CommandLine, W3cTakesTheNextElementsWhateverTheyAre) {
    CommandLine line = parse_command_line(with_program({"--w3c", "--games"}));
    EXPECT_EQ(line.command, Command::w3c);
    // The element after --w3c is the battle tag even when it looks like an option.
    EXPECT_EQ(line.next, "--games");
    EXPECT_EQ(line.opponent, std::nullopt);

    // A third element is ignored.
    line = parse_command_line(with_program({"--w3c", "Me#1", "You#2", "ignored"}));
    EXPECT_EQ(line.next, "Me#1");
    EXPECT_EQ(line.opponent, "You#2");

    line = parse_command_line(with_program({"--w3c"}));
    EXPECT_EQ(line.usage, "usage: tarvo.exe --w3c <battleTag> [opponent]");
}

TEST(CommandLine, RowCountsFallBackToTheDefault) {
    struct Case {
        Args args;
        std::uint32_t count;
    } cases[] = {
        {{"--games"}, 20},          {{"--games", "word"}, 20}, {{"--games", "-5"}, 20},
        {{"--games", "+7"}, 7},     {{"--games", "0"}, 0},     {{"--games", "4294967296"}, 20},
        {{"--replays"}, 10},        {{"--replays", "3"}, 3},   {{"--replays", "x"}, 10},
        {{"--games", "5", "--games", "9"}, 5},  // the first occurrence gives the arguments
    };
    for (const Case& c : cases) {
        // A missing argument, or one that is not a valid u32, gives --games 20 and --replays 10; 0
        // and +7 are kept as given.
        CommandLine line = parse_command_line(with_program(c.args));
        EXPECT_EQ(line.count, c.count) << testing::PrintToString(c.args);
        EXPECT_EQ(line.usage, std::nullopt);
    }
}

TEST(CommandLine, UsageLines) {
    struct Case {
        Args args;
        const char* usage;
    } cases[] = {
        {{"--delete-match"}, "usage: tarvo.exe --delete-match <id>   (ids come from --replays)"},
        {{"--delete-match", "x"}, "usage: tarvo.exe --delete-match <id>   (ids come from --replays)"},
        {{"--clockwatch"}, "usage: tarvo.exe --clockwatch <rva> [<rva>...]   (hex, no 0x needed)"},
        {{"--clockwatch", "zz", "1a"}, "usage: tarvo.exe --clockwatch <rva> [<rva>...]   (hex, no 0x needed)"},
        {{"--casctree", "vfs-root"}, "usage: tarvo.exe --casctree <vfs-root|vfs-N> <out file>"},
        {{"--modesnap"}, "usage: tarvo.exe --modesnap <file>"},
        {{"--modediff"}, "usage: tarvo.exe --modediff <file>"},
        {{"--findstr"}, "usage: tarvo.exe --findstr <text>"},
        {{"--findstr", "", "x"}, "usage: tarvo.exe --findstr <text>"},  // an empty text would match everywhere
        {{"--watchcheck"}, "usage: tarvo.exe --watchcheck <battleTag>"},
        {{"--youtube"}, "usage: tarvo.exe --youtube <channel | @handle | videoId | url>"},
    };
    for (const Case& c : cases) {
        // A missing or unreadable argument gives the command's usage line; the case where an
        // argument is read is in the next test.
        CommandLine line = parse_command_line(with_program(c.args));
        EXPECT_EQ(line.usage, c.usage) << testing::PrintToString(c.args);
    }
}

TEST(CommandLine, ArgumentsOfTheCommands) {
    // -12 goes through the signed reader, so negative game ids are accepted.
    CommandLine line = parse_command_line(with_program({"--delete-match", "-12"}));
    EXPECT_EQ(line.usage, std::nullopt);
    EXPECT_EQ(line.game_id, -12);

    line = parse_command_line(with_program({"--clockwatch", "0x0x1a", "zz", "2b"}));
    EXPECT_EQ(line.offsets, std::vector<std::uint64_t>{0x1a});

    // rest keeps every element after the option, extras included.
    line = parse_command_line(with_program({"--casctree", "vfs-root", "out.bin", "more"}));
    EXPECT_EQ(line.usage, std::nullopt);
    EXPECT_EQ(line.rest, (Args{"vfs-root", "out.bin", "more"}));

    // The option may come later than first place; rest keeps --memscan-not, which matches no
    // option because options match only whole elements.
    line = parse_command_line(with_program({"a", "--cascget", "path/x", "--memscan-not"}));
    EXPECT_EQ(line.rest, (Args{"path/x", "--memscan-not"}));

    // --iconscan takes no arguments, so an empty rest sets no usage.
    line = parse_command_line(with_program({"--iconscan"}));
    EXPECT_TRUE(line.rest.empty());
    EXPECT_EQ(line.usage, std::nullopt);

    line = parse_command_line(with_program({"--findstr", "--x"}));
    EXPECT_EQ(line.usage, std::nullopt);  // the next element whatever it is
    EXPECT_EQ(line.next, "--x");
}

TEST(CommandLine, ProbesTakeTheBytesGivenOtherCommandsTexts) {
    char program[] = "tarvo";
    char option[] = "--findstr";
    char text[] = "a\xFF" "b";
    char* argv[] = {program, option, text, nullptr};
    // argument_bytes copies argv as it is, with the 0xFF byte intact.
    EXPECT_EQ(argument_bytes(3, argv), (Args{"tarvo", "--findstr", "a\xFF" "b"}));

    const std::string bytes = "snap\xFF.bin";
    const std::string text_of_bytes = "snap\xEF\xBF\xBD.bin";
    const struct {
        const char* option;
        std::string next;
    } cases[] = {
        {"--modesnap", bytes},      {"--modediff", bytes},       {"--findstr", bytes},
        {"--clocknear", bytes},     {"--clockshape", bytes},     {"--cascget", text_of_bytes},
        {"--casctree", text_of_bytes}, {"--youtube", text_of_bytes}, {"--w3c", text_of_bytes},
    };
    // --modesnap, --modediff, --findstr, --clocknear and --clockshape see the raw bytes; the other
    // commands get the arguments as text, where the lone 0xFF becomes the three bytes in
    // text_of_bytes.
    for (const auto& c : cases) {
        CommandLine line = parse_command_line(with_program({c.option, bytes, bytes}));
        EXPECT_EQ(line.next, c.next) << c.option;
        EXPECT_EQ(line.rest, (Args{c.next, c.next})) << c.option;
    }
    // The opponent of --w3c is turned into text in the same way.
    EXPECT_EQ(parse_command_line(with_program({"--w3c", "tag", bytes})).opponent, text_of_bytes);
}

}  // namespace
}  // namespace tarvo
