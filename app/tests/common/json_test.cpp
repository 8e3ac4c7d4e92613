/*
 * Covers the JSON writer's number texts, nesting and escapes, and the strict reader's rejections,
 * depth limit and values budget. The writer takes paired key and value calls between begin and end
 * calls, and text() returns the finished document. Reader tests call parse_json_strict with
 * StrictJsonOptions and inspect the Result's ok() and error(). One test forks a child under an
 * address-space limit to show that the values budget stops a huge parse before memory runs out.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "common/json_reader.h"
#include "common/json_writer.h"
#include "support/sanitizer.h"

namespace tarvo {
namespace {

// Floats print with their own shortest digits and keep ".0" when whole. 9.999999e12 is still
// written in full, while 1e13 switches to exponent form. NaN and infinity become null because JSON
// has no number for them.
TEST(JsonWriter, F32Texts) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.72f, "0.72"}, {10.0f, "10.0"}, {1.0f, "1.0"}, {0.0f, "0.0"}, {-0.5f, "-0.5"},
        {1e13f, "1e13"}, {1.5e-7f, "1.5e-7"}, {1e-6f, "0.000001"}, {9.999999e12f, "9999999000000.0"},
        {std::numeric_limits<float>::quiet_NaN(), "null"}, {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_f32_text(c.value), c.text) << c.text;
}

TEST(JsonWriter, F64Texts) {
    EXPECT_EQ(json_f64_text(1500.0), "1500.0");
    EXPECT_EQ(json_f64_text(0.1), "0.1");
    EXPECT_EQ(json_f64_text(1e16), "1e16");
    EXPECT_EQ(json_f64_text(-2.5e-9), "-2.5e-9");
}

TEST(JsonWriter, StructureAndEscapes) {
    JsonWriter w;
    w.begin_object();
    w.key("a");
    w.u64(1);
    w.key("b");
    w.begin_array();
    w.string("x\"\\\n\x01/é");
    w.null();
    w.boolean(true);
    w.end_array();
    w.key("c");
    w.begin_object();
    w.end_object();
    w.key("bad");
    w.string("\xFF" "a");
    w.end_object();
    EXPECT_EQ(w.text(), "{\"a\":1,\"b\":[\"x\\\"\\\\\\n\\u0001/é\",null,true],\"c\":{},\"bad\":\"\xEF\xBF\xBD" "a\"}");
}

TEST(JsonWriter, LiteralKeysAreEscapedLikeAnyOther) {
    JsonWriter w;
    w.begin_object();
    w.key("plain_key");
    w.u64(1);
    w.key("q\"uo\\te");
    w.u64(2);
    w.key("tab\there");
    w.u64(3);
    w.key("zażółć");
    w.u64(4);
    w.key("");
    w.u64(5);
    // A char array with no terminator is taken at its full length, giving the three-character key
    // "abc".
    const char unterminated[3] = {'a', 'b', 'c'};
    w.key(unterminated);
    w.u64(6);
    std::string dynamic = "x\"y";
    w.key(dynamic);
    w.u64(7);
    w.end_object();
    EXPECT_EQ(w.text(), "{\"plain_key\":1,\"q\\\"uo\\\\te\":2,\"tab\\there\":3,\"zażółć\":4,\"\":5,\"abc\":6,"
                        "\"x\\\"y\":7}");
}

// Each input is one a plain parse would accept or reshape: a duplicate key, bytes before the
// value, text after it, nesting past the depth of 3, invalid UTF-8 in a string, and empty input.
TEST(JsonReader, RejectsWhatADomParseHides) {
    const char* rejected[] = {
        "{\"a\":1,\"a\":2}", "\xEF\xBB\xBF{}", "[1] x", "[[[[1]]]]", "{\"a\":\"\xFF\"}", "",
    };
    StrictJsonOptions options;
    options.max_depth = 3;
    for (const char* text : rejected) EXPECT_FALSE(parse_json_strict(text, options).ok()) << text;
}

// Each array, object, string, number and literal counts as one value, and keys do not. With a
// budget of 5, "[[[[]]],{}]" holds the outer array, three nested arrays and one object, which is
// exactly 5; one more level of nesting makes 6 and fails.
TEST(JsonReader, AValuesBudgetFailsTheParseLikeTheDepthLimit) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"[1,2,3,4]", true},          // the array and four numbers: 5 values
        {"[1,2,3,4,5]", false},
        {"{\"a\":{},\"b\":[null]}", true},  // keys do not count
        {"[[[[]]],{}]", true},
        {"[[[[[]]]],{}]", false},
        {"\"one string\"", true},
    };
    StrictJsonOptions options;
    options.max_values = 5;
    for (const Case& c : cases) {
        Result<nlohmann::json> parsed = parse_json_strict(c.text, options);
        EXPECT_EQ(parsed.ok(), c.ok) << c.text;
        if (!c.ok && !parsed.ok()) {
            EXPECT_EQ(parsed.error(), "json holds too many values") << c.text;
        }
    }

    // The default budget: an array of that many values in all reads, one more does not.
    std::string at_budget = "[0";
    // "[0" plus kMaxJsonValues - 2 more zeros gives kMaxJsonValues - 1 numbers, and the array
    // brings the total to exactly kMaxJsonValues.
    for (std::size_t i = 2; i < kMaxJsonValues; ++i) at_budget += ",0";
    at_budget += "]";
    EXPECT_TRUE(parse_json_strict(at_budget).ok());
    // Turning the closing bracket into a comma and appending "0]" adds one number, one past the
    // budget.
    at_budget.back() = ',';
    EXPECT_FALSE(parse_json_strict(at_budget + "0]").ok());
}

// Reads the first field of /proc/self/statm, the process's total size in pages, and converts it to
// bytes with the page size.
std::size_t virtual_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The parse of `text` in a child whose address space is limited to 128 MiB
// above what it holds; its exit status tells how it ended.
enum class ChildEnd { parse_failed_with_budget, parse_succeeded, threw, killed_by_signal };

// The child caps its address space at its current size plus 128 MiB and reports through its exit
// code: 0 for the budget error, 1 for success, 2 for std::bad_alloc, 4 for any other error and 9
// if the limit could not be set. The parent maps the code to ChildEnd and records an unexpected
// code as a test failure.
ChildEnd parse_in_limited_child(const std::string& text, std::size_t max_values) {
    pid_t child = ::fork();
    if (child == 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = virtual_bytes() + (std::size_t{128} << 20);
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(9);
        int code = 0;
        try {
            StrictJsonOptions options;
            options.max_values = max_values;
            Result<nlohmann::json> parsed = parse_json_strict(text, options);
            code = parsed.ok() ? 1 : parsed.error() == "json holds too many values" ? 0 : 4;
        } catch (const std::bad_alloc&) {
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // An abort, such as one from std::terminate, ends the child by a signal with no exit status to
    // read.
    if (WIFSIGNALED(status)) return ChildEnd::killed_by_signal;
    switch (WEXITSTATUS(status)) {
        case 0: return ChildEnd::parse_failed_with_budget;
        case 1: return ChildEnd::parse_succeeded;
        case 2: return ChildEnd::threw;
        default: ADD_FAILURE() << "child exit status " << WEXITSTATUS(status); return ChildEnd::threw;
    }
}

TEST(JsonReader, PastTheBudgetUnderALowAddressSpaceLimitTheParseFailsAndTheProcessLives) {
    if (test::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
    // 5 million empty objects in 15 MB of text: a tree of about 400 MB, far
    // past the 128 MiB the child may take.
    std::string text = "[{}";
    text.reserve(15'000'010);
    // The loop adds 4,999,999 objects after the first, each three bytes with its comma; the
    // earlier reserve lets the text grow without reallocating.
    for (int i = 1; i < 5'000'000; ++i) text += ",{}";
    text += "]";
    // The parse ends with the budget error under the default budget, so the document's 5,000,001
    // values are past kMaxJsonValues.
    EXPECT_EQ(parse_in_limited_child(text, kMaxJsonValues), ChildEnd::parse_failed_with_budget);
    // The same without a budget runs out of memory, so the limit is real. As a
    // rule the half-built tree's destructor then allocates while the
    // std::bad_alloc unwinds, and std::terminate ends the child.
    ChildEnd unbounded = parse_in_limited_child(text, std::numeric_limits<std::size_t>::max());
    EXPECT_TRUE(unbounded == ChildEnd::killed_by_signal || unbounded == ChildEnd::threw);
}

TEST(JsonReader, KeepsIntegersAndFloatsApart) {
    // Blanks around the value are allowed. A plain integer literal is kept as unsigned and a
    // negative one as signed, and any literal with a fraction or exponent is a float even when its
    // value is whole.
    auto doc = parse_json_strict(" {\"i\":5,\"f\":5.0,\"e\":5e0,\"n\":-3,\"s\":\"x\",\"l\":[null]} ");
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_TRUE((*doc)["i"].is_number_unsigned());
    EXPECT_TRUE((*doc)["f"].is_number_float());
    EXPECT_TRUE((*doc)["e"].is_number_float());
    EXPECT_TRUE((*doc)["n"].is_number_integer());
    EXPECT_TRUE((*doc)["l"][0].is_null());
}

}  // namespace
}  // namespace tarvo
