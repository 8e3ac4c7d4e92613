/*
 * Tests the preset-list JSON format. write_presets_json and serialize_element_settings must
 * produce exact texts, json_f32_text formats floats, and parse_presets_json must read the written
 * text back to equal presets. The Rejects list gives texts the reader must refuse, and Accepts
 * shows the forms it allows: white space, unknown members, a missing "elements", array forms,
 * one-member enumeration objects and repeated element ids.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/json_writer.h"
#include "settings/presets_json.h"

namespace tarvo {
namespace {

// The full text of a default element, with its 24 fields in write order. The array forms in the
// reader tests follow the same order.
const char* const kDefaultElementText =
    "{\"visible\":true,\"mode\":\"always\",\"show_ms\":5000,\"interval_ms\":10000,\"x\":10.0,\"y\":10.0,"
    "\"scale\":1.0,\"accent\":\"#f5a623\",\"text\":\"#e8ecf3\",\"bg_opacity\":0.72,\"opacity\":1.0,"
    "\"animation\":\"fade\",\"anim_exit\":\"fade\",\"anim_ms\":350,\"font_scale\":1.0,\"scope\":\"always\","
    "\"w3c_only\":false,\"content\":\"\",\"item_ms\":8000,\"item_gap_ms\":1000,\"content_alt\":\"\","
    "\"volume\":0.8,\"fx_win\":\"slash\",\"fx_loss\":\"blood\"}";

std::string element_text(const ElementSettings& element) {
    JsonWriter out;
    serialize_element_settings(out, element);
    return out.take();
}

// A preset list text holding one element under "e".
std::string with_element(const std::string& element) {
    return "[{\"name\":\"A\",\"port\":4140,\"elements\":{\"e\":" + element + "}}]";
}

// Depth opening brackets, then depth closing ones. Inside with_element, four levels are already
// open: the list, the preset object, "elements" and the element.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(PresetsJsonWriter, DefaultListAndElement) {
    Preset preset;
    preset.name = "Preset";
    // A preset with only its name set is written with port 4140 and an empty "elements" object.
    EXPECT_EQ(write_presets_json({preset}), "[{\"name\":\"Preset\",\"port\":4140,\"elements\":{}}]");
    EXPECT_EQ(element_text(default_element_settings()), kDefaultElementText);

    Preset second{"Two", 4141, {{"chat", default_element_settings()}}};
    EXPECT_EQ(write_presets_json({preset, second}),
              std::string("[{\"name\":\"Preset\",\"port\":4140,\"elements\":{}},"
                          "{\"name\":\"Two\",\"port\":4141,\"elements\":{\"chat\":") +
                  kDefaultElementText + "}}]");
}

TEST(PresetsJsonWriter, NameEscapes) {
    Preset preset{"q\"b\\t\tł/\x01", 1, {}};
    std::string text = write_presets_json({preset});
    EXPECT_EQ(text, "[{\"name\":\"q\\\"b\\\\t\\tł/\\u0001\",\"port\":1,\"elements\":{}}]");
    auto back = parse_presets_json(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->at(0).name, preset.name);
}

TEST(PresetsJsonWriter, NumberTexts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Whole numbers keep a ".0" and exponents have no plus sign or leading zeros. NaN and
    // infinities are written as "null" by json_f32_text but as the field's default inside an
    // element, since the reader refuses a null field.
    struct Case {
        float value;
        const char* plain;   // the writer's own text
        const char* stored;  // as an element field ("x", default 10.0)
    } cases[] = {
        {0.72f, "0.72", "0.72"},    {10.0f, "10.0", "10.0"}, {1e13f, "1e13", "1e13"},
        {1.5e-7f, "1.5e-7", "1.5e-7"}, {nan, "null", "10.0"},  {-inf, "null", "10.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_f32_text(c.value), c.plain);
        ElementSettings element;
        element.x = c.value;
        std::string text = element_text(element);
        EXPECT_NE(text.find(std::string("\"x\":") + c.stored + ","), std::string::npos) << text;
    }
}

TEST(PresetsJsonWriter, NonFiniteFieldsStillReadBack) {
    ElementSettings element;
    element.scale = std::numeric_limits<float>::infinity();
    element.volume = std::numeric_limits<float>::quiet_NaN();
    element.x = 3.5f;
    auto back = parse_presets_json(write_presets_json({Preset{"A", 1, {}}, Preset{"B", 2, {{"chat", element}}}}));
    ASSERT_TRUE(back) << back.error();
    const ElementSettings& read = back->at(1).elements.at("chat");
    // The infinite scale and the NaN volume come back as their defaults, 1.0 and 0.8, while the
    // finite x is kept.
    EXPECT_EQ(read.scale, 1.0f);
    EXPECT_EQ(read.volume, 0.8f);
    EXPECT_EQ(read.x, 3.5f);

    // A number beyond the float range reads as infinity and is stored as the default.
    auto huge = parse_presets_json(with_element("{\"x\":1e39}"));
    ASSERT_TRUE(huge) << huge.error();
    EXPECT_TRUE(std::isinf(huge->at(0).elements.at("e").x));
    auto again = parse_presets_json(write_presets_json(*huge));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->at(0).elements.at("e").x, 10.0f);
}

TEST(PresetsJsonReader, RoundTrip) {
    ElementSettings custom;
    custom.visible = false;
    custom.mode = ElementMode::Cyclic;
    custom.show_ms = 4294967295u;
    custom.x = -12.25f;
    custom.bg_opacity = 0.33f;
    custom.animation = AnimationKind::SlideRight;
    custom.anim_exit = AnimationKind::Scale;
    custom.scope = ElementScope::OutOfMatch;
    custom.w3c_only = true;
    custom.content = "a.png\nb.png";
    custom.fx_loss = "\"x\"";
    // The preset list covers the edges: an empty name, port 65535, the largest 32-bit show time, a
    // negative x, a newline in content, quotes in fx_loss and a default-constructed element
    // "mine".
    std::vector<Preset> presets{Preset{"", 4140, {}}, Preset{"Zwei", 65535, {{"chat", custom}, {"mine", {}}}}};
    auto back = parse_presets_json(write_presets_json(presets));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, presets);
}

TEST(PresetsJsonReader, Rejects) {
    // A leading byte order mark is refused like any other text before the list.
    const std::string bom = "\xEF\xBB\xBF";
    // The texts are refused because the value is not one list, or a port is outside 0 to 65535 or
    // is not written as an integer. Others miss or null a required member or repeat a key in a
    // preset or element object. Array forms may carry wrong types or too many items, as with 25
    // element values. Integer fields may have fractions, signs, exponents or values past
    // 4294967295, and enumeration names must match case exactly. Enumeration objects must hold one
    // null member, 129 levels are too deep, and trailing commas and invalid UTF-8 are refused.
    const std::string cases[] = {
        "",
        "{}",
        "[] x",
        "[][]",
        bom + "[]",
        "[{\"name\":\"A\",\"port\":70000}]",
        "[{\"name\":\"A\",\"port\":-1}]",
        "[{\"name\":\"A\",\"port\":4140.0}]",
        "[{\"name\":\"A\",\"port\":4.14e3}]",
        "[{\"name\":\"A\"}]",
        "[{\"port\":4140}]",
        "[{\"name\":null,\"port\":4140}]",
        "[{\"name\":\"A\",\"port\":4140,\"elements\":null}]",
        "[{\"name\":\"A\",\"port\":4140,\"elements\":[]}]",
        "[{\"name\":\"A\",\"name\":\"B\",\"port\":4140}]",
        "[{\"name\":\"A\",\"port\":4140,\"color\":\"red\",\"color\":\"blue\"}]",
        "[[\"A\"]]",
        "[[\"A\",4140,{},1]]",
        "[1]",
        with_element("\"chat\""),
        with_element("null"),
        with_element("{\"show_ms\":5000.0}"),
        with_element("{\"show_ms\":-5}"),
        with_element("{\"show_ms\":5e3}"),
        with_element("{\"show_ms\":4294967296}"),
        with_element("{\"x\":null}"),
        with_element("{\"x\":\"1\"}"),
        with_element("{\"visible\":1}"),
        with_element("{\"accent\":5}"),
        with_element("{\"animation\":\"zoom\"}"),
        with_element("{\"mode\":\"Cyclic\"}"),
        with_element("{\"scope\":\"ALWAYS\"}"),
        with_element("{\"animation\":{}}"),
        with_element("{\"animation\":{\"fade\":1}}"),
        with_element("{\"animation\":{\"fade\":null,\"scale\":null}}"),
        with_element("{\"animation\":{\"fade\":null,\"fade\":null}}"),
        with_element("{\"x\":1,\"x\":2}"),
        with_element("[true,\"always\",1,2,3,4,5,\"a\",\"b\",1,1,\"fade\",\"fade\",1,1,\"always\",false,\"\",1,1,\"\","
                     "1,\"s\",\"b\",1]"),
        with_element("{\"skip\":" + nested_arrays(125) + "}"),
        "[{\"name\":\"A\",\"port\":4140,\"elements\":{},}]",
        "[{\"name\":\"A\xFF\",\"port\":4140}]",
    };
    for (const std::string& text : cases) {
        auto parsed = parse_presets_json(text);
        EXPECT_FALSE(parsed) << "accepted: " << text;
    }
}

TEST(PresetsJsonReader, Accepts) {
    // White space between tokens, unknown members, missing "elements".
    auto spaced = parse_presets_json(" \t[ {\r\n\"color\" : \"red\" , \"name\":\"A\",\"port\":0,\"x\":null,"
                                     "\"skip\":{\"k\":1,\"k\":[{\"a\":1,\"a\":2}]}} ]\n ");
    ASSERT_TRUE(spaced) << spaced.error();
    ASSERT_EQ(spaced->size(), 1u);
    EXPECT_EQ(spaced->at(0).name, "A");
    EXPECT_EQ(spaced->at(0).port, 0);
    EXPECT_TRUE(spaced->at(0).elements.empty());

    auto empty = parse_presets_json("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    // Array forms of presets and elements; missing trailing values take the defaults.
    auto arrays = parse_presets_json("[[\"A\",4141],[\"B\",4142,{\"e\":[false,\"cyclic\",100]}]]");
    ASSERT_TRUE(arrays) << arrays.error();
    EXPECT_TRUE(arrays->at(0).elements.empty());
    const ElementSettings& short_form = arrays->at(1).elements.at("e");
    EXPECT_FALSE(short_form.visible);
    EXPECT_EQ(short_form.mode, ElementMode::Cyclic);
    EXPECT_EQ(short_form.show_ms, 100u);
    EXPECT_EQ(short_form.interval_ms, 10000u);
    EXPECT_EQ(short_form.fx_loss, "blood");

    // There are 24 items, one per field, and two of them are enumerations written as one-member
    // objects with null values.
    auto full_array = parse_presets_json(with_element(
        "[true,{\"cyclic\":null},1,2,3,4,5,\"a\",\"b\",0.5,1,\"scale\",{\"none\":null},1,2,\"in_match\",true,\"c\",7,8,"
        "\"d\",0.25,\"w\",\"l\"]"));
    ASSERT_TRUE(full_array) << full_array.error();
    const ElementSettings& full = full_array->at(0).elements.at("e");
    EXPECT_EQ(full.mode, ElementMode::Cyclic);
    EXPECT_EQ(full.animation, AnimationKind::Scale);
    EXPECT_EQ(full.anim_exit, AnimationKind::None);
    EXPECT_EQ(full.scope, ElementScope::InMatch);
    EXPECT_EQ(full.item_gap_ms, 8u);
    EXPECT_EQ(full.fx_loss, "l");

    // Number forms, enumeration objects, an empty element, a repeated element id.
    auto numbers = parse_presets_json(
        "[{\"name\":\"A\",\"port\":1,\"elements\":{\"a\":{\"x\":12,\"y\":1.5e1,\"scale\":-3,\"opacity\":0.1,"
        "\"animation\":{\"slide_up\":null}},\"b\":{},\"c\":{\"x\":1},\"c\":{\"y\":2},"
        "\"d\":{\"visible\":false,\"unknown\":[1,2],\"unknown2\":{\"z\":1,\"z\":2}}}}]");
    ASSERT_TRUE(numbers) << numbers.error();
    const ElementMap& elements = numbers->at(0).elements;
    EXPECT_EQ(elements.at("a").x, 12.0f);
    EXPECT_EQ(elements.at("a").y, 15.0f);
    EXPECT_EQ(elements.at("a").scale, -3.0f);
    EXPECT_EQ(elements.at("a").opacity, 0.1f);
    EXPECT_EQ(elements.at("a").animation, AnimationKind::SlideUp);
    EXPECT_EQ(elements.at("b"), default_element_settings());
    EXPECT_EQ(elements.at("c").x, 10.0f);  // the second "c" replaced the first
    EXPECT_EQ(elements.at("c").y, 2.0f);
    EXPECT_FALSE(elements.at("d").visible);

    // 128 levels of nesting are allowed (here inside a skipped member).
    auto deep = parse_presets_json(with_element("{\"skip\":" + nested_arrays(124) + "}"));
    EXPECT_TRUE(deep) << deep.error();
}

}  // namespace
}  // namespace tarvo
