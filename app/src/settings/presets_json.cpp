/*
 * Writes presets as JSON text and reads them back under strict rules. Writing always emits objects
 * and passes every element through storable_element, so non-finite floats never reach the text.
 * Reading accepts each preset and each element either as an object or as a positional array,
 * starts from defaults, and stops at the first bad value with a message naming its key.
 * parse_presets_json gives the strict parser a depth limit and presets_duplicates_allowed_at,
 * which decides where repeated keys are tolerated, then deserializes the array items in order.
 */
#include "settings/presets_json.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "common/json_reader.h"

namespace tarvo {

namespace {

using json = nlohmann::json;

constexpr std::size_t kMaxDepth = 128;

std::string field_error(std::string_view what, std::string_view key) {
    return "expected " + std::string(what) + " for \"" + std::string(key) + "\"";
}

Status read_bool(const json& value, std::string_view key, bool& out) {
    if (!value.is_boolean()) return make_error(field_error("true or false", key));
    out = value.get<bool>();
    return {};
}

// Integers only: 5000.0 and 5e3 are floats in the parsed document and refused.
Status read_u32(const json& value, std::string_view key, std::uint32_t& out) {
    // A negative integer parses as signed and 5000.0 parses as a float, so both fail
    // is_number_unsigned; 4294967296 passes that test but fails the range check.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        return make_error(field_error("an unsigned 32-bit integer", key));
    }
    out = static_cast<std::uint32_t>(value.get<std::uint64_t>());
    return {};
}

// Any JSON number, rounded to the nearest float.
Status read_f32(const json& value, std::string_view key, float& out) {
    // Unsigned is tested first because an unsigned value also counts as an integer. A string, a
    // bool or null is refused.
    if (value.is_number_unsigned()) out = static_cast<float>(value.get<std::uint64_t>());
    else if (value.is_number_integer()) out = static_cast<float>(value.get<std::int64_t>());
    else if (value.is_number_float()) out = static_cast<float>(value.get<double>());
    else return make_error(field_error("a number", key));
    return {};
}

Status read_text(const json& value, std::string_view key, std::string& out) {
    if (!value.is_string()) return make_error(field_error("a string", key));
    out = value.get<std::string>();
    return {};
}

// An enumeration is its exact name, or an object whose only member has the
// name as key and null as value.
template <class Enum>
Status read_enum(const json& value, std::string_view key, std::optional<Enum> (*from_name)(std::string_view),
                 Enum& out) {
    std::optional<Enum> parsed;
    if (value.is_string()) {
        parsed = from_name(value.get_ref<const std::string&>());
    } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
        parsed = from_name(value.begin().key());
    }
    if (!parsed) return make_error(field_error("a known name", key));
    out = *parsed;
    return {};
}

// The members of an element object in declaration order, which is also the
// order of the array form.
constexpr std::array<std::string_view, 24> kElementKeys = {
    "visible",   "mode",       "show_ms", "interval_ms", "x",          "y",     "scale",    "accent",
    "text",      "bg_opacity", "opacity", "animation",   "anim_exit",  "anim_ms", "font_scale", "scope",
    "w3c_only",  "content",    "item_ms", "item_gap_ms", "content_alt", "volume", "fx_win",   "fx_loss",
};

std::optional<std::size_t> element_key_index(std::string_view key) {
    for (std::size_t i = 0; i < kElementKeys.size(); ++i) {
        if (kElementKeys[i] == key) return i;
    }
    return std::nullopt;
}

// Reads member `index` (of kElementKeys) into its field.
Status read_element_field(std::size_t index, const json& v, ElementSettings& e) {
    // Index i must match kElementKeys[i], the field order of ElementSettings and the writing order
    // in serialize_element_settings. Callers pass only indexes below 24, so the default branch
    // reads index 23, fx_loss.
    std::string_view key = kElementKeys[index];
    switch (index) {
        case 0: return read_bool(v, key, e.visible);
        case 1: return read_enum(v, key, mode_from_name, e.mode);
        case 2: return read_u32(v, key, e.show_ms);
        case 3: return read_u32(v, key, e.interval_ms);
        case 4: return read_f32(v, key, e.x);
        case 5: return read_f32(v, key, e.y);
        case 6: return read_f32(v, key, e.scale);
        case 7: return read_text(v, key, e.accent);
        case 8: return read_text(v, key, e.text);
        case 9: return read_f32(v, key, e.bg_opacity);
        case 10: return read_f32(v, key, e.opacity);
        case 11: return read_enum(v, key, animation_from_name, e.animation);
        case 12: return read_enum(v, key, animation_from_name, e.anim_exit);
        case 13: return read_u32(v, key, e.anim_ms);
        case 14: return read_f32(v, key, e.font_scale);
        case 15: return read_enum(v, key, scope_from_name, e.scope);
        case 16: return read_bool(v, key, e.w3c_only);
        case 17: return read_text(v, key, e.content);
        case 18: return read_u32(v, key, e.item_ms);
        case 19: return read_u32(v, key, e.item_gap_ms);
        case 20: return read_text(v, key, e.content_alt);
        case 21: return read_f32(v, key, e.volume);
        case 22: return read_text(v, key, e.fx_win);
        default: return read_text(v, key, e.fx_loss);
    }
}

bool is_index(const JsonPathStep& step, std::size_t index) {
    const std::size_t* value = std::get_if<std::size_t>(&step);
    return value && *value == index;
}

bool is_key(const JsonPathStep& step, std::string_view key) {
    const std::string* value = std::get_if<std::string>(&step);
    return value && *value == key;
}

// Whether a step inside an element leads to one of its enumerations.
bool is_enum_step(const JsonPathStep& step) {
    std::string_view key;
    if (const std::string* name = std::get_if<std::string>(&step)) key = *name;
    else if (std::size_t index = std::get<std::size_t>(step); index < kElementKeys.size()) key = kElementKeys[index];
    return key == "mode" || key == "animation" || key == "anim_exit" || key == "scope";
}

// Repeated keys reject presets, elements and enumeration objects; in an
// "elements" object the later element replaces the earlier one, and skipped
// values may hold anything.
bool presets_duplicates_allowed_at(const JsonPath& path) {
    // `path` locates the object whose keys repeat. [i] is preset i itself, so a repeated "name" or
    // "port" rejects the text.
    if (path.size() == 1) return false;  // a preset
    // Size 0 is the root, which must be an array anyway. Size 2 is a member of a preset, such as
    // its elements object, where a repeated id is let through.
    if (path.size() < 3) return true;
    // "elements" of a preset object, or the third value of a preset array.
    bool in_elements = is_key(path[1], "elements") || is_index(path[1], 2);
    if (!in_elements) return true;
    // [i, "elements", id] is one element object, whose fields must each appear once.
    if (path.size() == 3) return false;
    // Example: [0, "elements", "clock", "mode"] is an enumeration object such as {"cyclic": null},
    // so repeats are refused; [0, 2, "clock", 1] reaches the same field in array form, because
    // index 1 is "mode". The value of an unknown member at this depth may repeat keys.
    if (path.size() == 4) return !is_enum_step(path[3]);
    return true;
}

}  // namespace

void serialize_animation(JsonWriter& out, AnimationKind kind) { out.string(animation_name(kind)); }

void serialize_element_settings(JsonWriter& out, const ElementSettings& element) {
    const ElementSettings e = storable_element(element);
    out.begin_object();
    out.key("visible");
    out.boolean(e.visible);
    out.key("mode");
    out.string(mode_name(e.mode));
    out.key("show_ms");
    out.u64(e.show_ms);
    out.key("interval_ms");
    out.u64(e.interval_ms);
    out.key("x");
    out.f32(e.x);
    out.key("y");
    out.f32(e.y);
    out.key("scale");
    out.f32(e.scale);
    out.key("accent");
    out.string(e.accent);
    out.key("text");
    out.string(e.text);
    out.key("bg_opacity");
    out.f32(e.bg_opacity);
    out.key("opacity");
    out.f32(e.opacity);
    out.key("animation");
    serialize_animation(out, e.animation);
    out.key("anim_exit");
    serialize_animation(out, e.anim_exit);
    out.key("anim_ms");
    out.u64(e.anim_ms);
    out.key("font_scale");
    out.f32(e.font_scale);
    out.key("scope");
    out.string(scope_name(e.scope));
    out.key("w3c_only");
    out.boolean(e.w3c_only);
    out.key("content");
    out.string(e.content);
    out.key("item_ms");
    out.u64(e.item_ms);
    out.key("item_gap_ms");
    out.u64(e.item_gap_ms);
    out.key("content_alt");
    out.string(e.content_alt);
    out.key("volume");
    out.f32(e.volume);
    out.key("fx_win");
    out.string(e.fx_win);
    out.key("fx_loss");
    out.string(e.fx_loss);
    out.end_object();
}

void serialize_preset(JsonWriter& out, const Preset& preset) {
    out.begin_object();
    out.key("name");
    out.string(preset.name);
    out.key("port");
    out.u64(preset.port);
    out.key("elements");
    out.begin_object();
    // Element ids are written in the unordered map's iteration order, which is unspecified.
    for (const auto& [id, element] : preset.elements) {
        out.key(id);
        serialize_element_settings(out, element);
    }
    out.end_object();
    out.end_object();
}

std::string write_presets_json(const std::vector<Preset>& presets) {
    JsonWriter out;
    out.begin_array();
    for (const Preset& preset : presets) serialize_preset(out, preset);
    out.end_array();
    return out.take();
}

Result<ElementSettings> deserialize_element_settings(const json& value) {
    // A member that is absent, or a position past the array's end, keeps its default. Example:
    // [false, "cyclic"] sets visible and mode and leaves the other 22 fields at their defaults.
    ElementSettings element = default_element_settings();
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            std::optional<std::size_t> index = element_key_index(key);
            if (!index) continue;  // unknown members are skipped
            // The first value of the wrong type fails the whole element, including the fields
            // already read.
            if (Status read = read_element_field(*index, member, element); !read) return make_error(read.error());
        }
        return element;
    }
    if (value.is_array()) {
        // A 25th value would have no field to go to.
        if (value.size() > kElementKeys.size()) return make_error("an element array holds more than 24 values");
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (Status read = read_element_field(i, value[i], element); !read) return make_error(read.error());
        }
        return element;
    }
    return make_error("expected an element object");
}

Result<ElementMap> deserialize_elements_map(const json& value) {
    if (!value.is_object()) return make_error("expected an elements object");
    ElementMap elements;
    // Only the ids present in the text appear: built-in ids that it omits are not filled in here.
    // An error is prefixed with the element's id, e.g. element "clock": expected a known name for
    // "mode".
    for (const auto& [id, member] : value.items()) {
        Result<ElementSettings> element = deserialize_element_settings(member);
        if (!element) return make_error("element \"" + id + "\": " + element.error());
        // When the same id reaches here twice, the later element replaces the earlier one.
        elements.insert_or_assign(id, std::move(element).value());
    }
    return elements;
}

namespace {

// Port 0 is accepted; 65536, negative numbers and fractional numbers are refused.
Status read_port(const json& value, std::uint16_t& out) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > std::numeric_limits<std::uint16_t>::max()) {
        return make_error("expected a port from 0 to 65535");
    }
    out = static_cast<std::uint16_t>(value.get<std::uint64_t>());
    return {};
}

Status read_preset_member(std::string_view key, const json& member, Preset& preset) {
    if (key == "name") return read_text(member, "name", preset.name);
    if (key == "port") return read_port(member, preset.port);
    // Every key other than name and port is read as the elements object, so callers pass only
    // those three keys.
    Result<ElementMap> elements = deserialize_elements_map(member);
    if (!elements) return make_error(elements.error());
    preset.elements = std::move(elements).value();
    return {};
}

}  // namespace

Result<Preset> deserialize_preset(const json& value) {
    Preset preset;
    if (value.is_object()) {
        // name and port are required. elements may be missing, which leaves an empty map.
        if (!value.contains("name")) return make_error("a preset has no \"name\"");
        if (!value.contains("port")) return make_error("a preset has no \"port\"");
        for (const auto& [key, member] : value.items()) {
            // Unknown members are skipped without being checked.
            if (key != "name" && key != "port" && key != "elements") continue;
            if (Status read = read_preset_member(key, member, preset); !read) return make_error(read.error());
        }
        return preset;
    }
    if (value.is_array()) {
        // Either [name, port] or [name, port, elements]; kKeys maps each position to its member.
        if (value.size() < 2 || value.size() > 3) return make_error("a preset array holds 2 or 3 values");
        static constexpr std::string_view kKeys[] = {"name", "port", "elements"};
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (Status read = read_preset_member(kKeys[i], value[i], preset); !read) return make_error(read.error());
        }
        return preset;
    }
    return make_error("expected a preset object");
}

Result<std::vector<Preset>> parse_presets_json(std::string_view text) {
    StrictJsonOptions options;
    options.max_depth = kMaxDepth;
    options.duplicate_keys_allowed_at = presets_duplicates_allowed_at;
    Result<json> document = parse_json_strict(text, options);
    if (!document) return make_error(document.error());
    // An empty array yields an empty list.
    if (!document->is_array()) return make_error("the presets text is not an array");
    std::vector<Preset> presets;
    presets.reserve(document->size());
    for (const json& item : *document) {
        Result<Preset> preset = deserialize_preset(item);
        // One bad preset fails the whole text; no partial list is returned.
        if (!preset) return make_error(preset.error());
        presets.push_back(std::move(preset).value());
    }
    return presets;
}

}  // namespace tarvo
