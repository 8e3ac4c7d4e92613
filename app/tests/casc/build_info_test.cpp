/*
 * Tests how an install's .build.info is read for the active build key, how the build configuration
 * that key names is loaded, and the config line parser, value tokenizer and line splitter behind
 * that loading. Each test writes its input into a fresh temporary install folder, calls
 * read_build_info or read_build_config, and compares the value or the exact error text. Table rows
 * pair input text with either an expected key or an expected error.
 */
#include <gtest/gtest.h>

#include "casc/build_info.h"
#include "support/storage_builder.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::TempDir;
using test::write_file;

// One table row: when error is empty the read must succeed with key; otherwise only the error text
// is compared and key is not looked at.
struct BuildInfoCase {
    const char* name;
    std::string text;
    std::string key;    // expected key, or empty
    std::string error;  // expected error, or empty
};

TEST(BuildInfo, ChoosesTheActiveBuild) {
    const std::string header = "Branch!STRING:0|Active!DEC:1|Build Key!HEX:16\n";
    // The rows show the rules. A row is active only when its Active cell is exactly "1", so empty,
    // " 1" and "11" are passed over. Rows too short to reach the Active or key cell are skipped.
    // Without an Active column the first row that reaches the key column wins, and extra cells are
    // ignored. The leftmost header cell starting with "Build Key" is used. The key is returned
    // untrimmed.
    const BuildInfoCase cases[] = {
        {"lf", header + "eu|1|aaaa\n", "aaaa", ""},
        {"crlf", "Branch!STRING:0|Active!DEC:1|Build Key!HEX:16\r\neu|1|aaaa\r\n", "aaaa", ""},
        {"no final line end", header + "eu|1|aaaa", "aaaa", ""},
        {"inactive rows passed over", header + "a|0|k0\nb||k1\nc| 1|k2\nd|11|k3\ne|1|k4\n", "k4", ""},
        {"row too short for the active cell", "Build Key!HEX:16|Active!DEC:1\nk0\nk1|1\n", "k1", ""},
        {"no active column: first long enough row", "Branch|Build Key\nonly\nx|k1|0\ny|k2\n", "k1", ""},
        {"leftmost build key column", "Build Key A|Build Key B\nk1|k2\n", "k1", ""},
        {"key kept as written", "Build Key\n  Mixed Case \n", "  Mixed Case ", ""},
        {"empty file", "", "", "no Build Key column in .build.info"},
        {"no matching header cell", " Build Key|Build Ke\nk\n", "", "no Build Key column in .build.info"},
        {"header alone", header, "", "no active branch in .build.info"},
        {"only inactive rows", header + "eu|0|k\n", "", "no active branch in .build.info"},
        {"a final line end adds no row", "Build Key\n", "", "no active branch in .build.info"},
    };
    // Each row gets its own temporary folder, so no row sees the file left by the one before.
    for (const BuildInfoCase& c : cases) {
        TempDir temp;
    std::filesystem::path install(temp.path());
        write_file(install / ".build.info", c.text);
        auto key = read_build_info(install);
        if (c.error.empty()) {
            // ASSERT rather than EXPECT, so *key is never dereferenced on a failed result.
            ASSERT_TRUE(key.ok()) << c.name << ": " << key.error();
            EXPECT_EQ(*key, c.key) << c.name;
        } else {
            EXPECT_EQ(key.error(), c.error) << c.name;
        }
    }
}

TEST(BuildInfo, EmptyLineRowIsOneEmptyCell) {
    // The empty second line reaches the key column 0 and gives the empty key.
    TempDir temp;
    std::filesystem::path install(temp.path());
    write_file(install / ".build.info", "Build Key\n\nlater\n");
    auto key = read_build_info(install);
    ASSERT_TRUE(key.ok()) << key.error();
    EXPECT_EQ(*key, "");
}

// A missing file reports the system's message, and bytes that are not valid UTF-8 are refused
// before any row is parsed.
TEST(BuildInfo, MissingOrInvalidFile) {
    TempDir temp;
    std::filesystem::path install(temp.path());
    EXPECT_EQ(read_build_info(install).error(), "no .build.info: No such file or directory");
    write_file(install / ".build.info", "Build Key\n\xff\xfe\n");
    EXPECT_EQ(read_build_info(install).error(), "no .build.info: the file is not valid UTF-8");
}

// The configuration file lies at Data/config/<digits 1-2>/<digits 3-4>/<key>, so key "0123" gives
// Data/config/01/23/0123. A key under four characters cannot fill both folder levels and is
// refused. Errors name the full path, and the lone "\xc3" lead byte makes the file invalid UTF-8.
TEST(BuildConfig, FileFoundByKey) {
    TempDir temp;
    std::filesystem::path install(temp.path());
    write_file(install / "Data" / "config" / "01" / "23" / "0123", "vfs-root = aa bb\n");
    auto config = read_build_config(install, "0123");
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(config->at("vfs-root"), "aa bb");

    EXPECT_EQ(read_build_config(install, "012").error(), "build key 012 is too short");
    std::string missing = (install / "Data" / "config" / "ab" / "cd" / "abcd").string();
    EXPECT_EQ(read_build_config(install, "abcd").error(), missing + ": No such file or directory");
    write_file(install / "Data" / "config" / "ab" / "cd" / "abcd", "a = \xc3\n");
    EXPECT_EQ(read_build_config(install, "abcd").error(), missing + ": the file is not valid UTF-8");
}

TEST(BuildConfig, KeyMustBeHexadecimal) {
    TempDir temp;
    std::filesystem::path install(temp.path());
    // Without the check this key would climb out of the configuration folder.
    write_file(install / "Data" / "secret", "vfs-root = aa bb\n");
    // "abcdé" starts with four hex digits, so every character of the key is checked, not only the
    // four used for folders.
    for (const char* key : {"../../secret", "0123/x", "ab cd", "abcdé"}) {
        EXPECT_EQ(read_build_config(install, key).error(), std::string("build key ") + key + " is not hexadecimal");
    }
}

TEST(BuildConfig, ParsesNamedEntries) {
    const std::vector<std::string_view> lines = {
        "# comment = ignored",
        " #not-a-comment = kept",
        "vfs-root = 0011 2233",
        "  spaced   =   value with = inside  ",
        "nospace=value",
        "tabbed\t= x",
        "unicode\u3000 = \u00a0v\u2003",
        "dup = first",
        "dup = second",
        "",
        "Case = upper",
    };
    BuildConfig config;
    parse_config_lines(lines, config);
    // An entry needs a space on both sides of the first "=": "nospace=value" and the tab-separated
    // line add nothing. Only a "#" in the first column starts a comment. Names and values are
    // trimmed of Unicode spaces such as U+3000 and U+00A0. A repeated name keeps its last value,
    // and names keep their case.
    const BuildConfig expected = {
        {"#not-a-comment", "kept"}, {"vfs-root", "0011 2233"}, {"spaced", "value with = inside"},
        {"unicode", "v"},           {"dup", "second"},         {"Case", "upper"},
    };
    EXPECT_EQ(config, expected);
}

// Any Unicode white space separates tokens, including tab, U+3000, U+0085 and U+00A0. Leading and
// trailing space adds no empty token.
TEST(BuildConfig, ValueTokensSplitAtUnicodeWhiteSpace) {
    using Tokens = std::vector<std::string_view>;
    EXPECT_EQ(value_tokens(""), Tokens{});
    EXPECT_EQ(value_tokens("  \t "), Tokens{});
    EXPECT_EQ(value_tokens("aa bb"), (Tokens{"aa", "bb"}));
    EXPECT_EQ(value_tokens(" a\u3000b\tc\u0085d\u00a0 "), (Tokens{"a", "b", "c", "d"}));
}

// Lines end at "\n", and a "\r" directly before it is dropped. A final "\n" adds no empty line,
// and empty input gives none. A lone "\r" stays in the text, even at the very end.
TEST(BuildConfig, SplitsLines) {
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(split_text_lines(""), Lines{});
    EXPECT_EQ(split_text_lines("a\r\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(split_text_lines("a\n\nb\r"), (Lines{"a", "", "b\r"}));
    EXPECT_EQ(split_text_lines("a\rb\n"), (Lines{"a\rb"}));
}

}  // namespace
}  // namespace tarvo
