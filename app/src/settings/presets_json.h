// The preset list as stored JSON text: a compact writer with a fixed key order
// and a strict reader (any error anywhere rejects the whole text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/json_writer.h"
#include "common/result.h"
#include "settings/element_settings.h"

namespace tarvo {

// The document: an array of preset objects. Float fields that are not finite
// are written as their defaults, so the text always reads back.
std::string write_presets_json(const std::vector<Preset>& presets);
void serialize_preset(JsonWriter& out, const Preset& preset);
void serialize_element_settings(JsonWriter& out, const ElementSettings& element);
void serialize_animation(JsonWriter& out, AnimationKind kind);

// Reads the document. Besides what the writer produces it accepts white space
// between tokens, unknown members (skipped), missing element fields
// (defaults), a missing "elements" object, and the array forms of presets and
// elements. It rejects null, integers with a fraction or exponent, values out
// of range, unknown enumeration names, repeated keys in presets and elements,
// trailing text and nesting deeper than 128.
Result<std::vector<Preset>> parse_presets_json(std::string_view text);
Result<Preset> deserialize_preset(const nlohmann::json& value);
Result<ElementMap> deserialize_elements_map(const nlohmann::json& value);
Result<ElementSettings> deserialize_element_settings(const nlohmann::json& value);

}  // namespace tarvo
