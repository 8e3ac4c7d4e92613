#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "common/json_reader.h"
#include "common/json_writer.h"

namespace tarvo {
namespace {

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

TEST(JsonReader, RejectsWhatADomParseHides) {
    const char* rejected[] = {
        "{\"a\":1,\"a\":2}", "\xEF\xBB\xBF{}", "[1] x", "[[[[1]]]]", "{\"a\":\"\xFF\"}", "",
    };
    StrictJsonOptions options;
    options.max_depth = 3;
    for (const char* text : rejected) EXPECT_FALSE(parse_json_strict(text, options).ok()) << text;
}

TEST(JsonReader, KeepsIntegersAndFloatsApart) {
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
