/*
 * Builds the default element map and presets, copies a preset onto a new port, decides whether a
 * cyclic element is on screen, and turns the three enumerations into their stored names and back.
 * Each name table is indexed by enumerator value, so a match's position is cast straight to the
 * enumeration. storable_element replaces non-finite floats with their defaults before anything is
 * stored.
 */
#include "settings/element_settings.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Position i of each table is the name of enumerator i, and both directions rely on it: reordering
// a table, or an enumeration, would change what a stored name means.
constexpr std::array<std::string_view, 2> kModeNames = {"always", "cyclic"};
constexpr std::array<std::string_view, 3> kScopeNames = {"always", "in_match", "out_of_match"};
constexpr std::array<std::string_view, 7> kAnimationNames = {"none",       "fade",        "slide_up", "slide_down",
                                                             "slide_left", "slide_right", "scale"};

// Linear scan with exact comparison; the position of the first match becomes the enumerator.
template <class Enum, std::size_t N>
std::optional<Enum> enum_from_name(const std::array<std::string_view, N>& names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

// NaN and both infinities take the fallback; every finite value is kept as it is.
float storable_float(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

ElementSettings default_element_settings() { return ElementSettings{}; }

ElementScope default_scope_for(std::string_view element_id) {
    static constexpr std::string_view kInMatch[] = {
        "h2h",        "clock",      "scouting",   "apm_panel",     "match_panel",
        "units_panel", "scoreboard", "hero_panel", "opponent_form", "win_probability",
    };
    if (element_id == "result_screen") return ElementScope::OutOfMatch;
    if (std::find(std::begin(kInMatch), std::end(kInMatch), element_id) != std::end(kInMatch)) {
        return ElementScope::InMatch;
    }
    return ElementScope::Always;
}

void default_elements_map(ElementMap& elements) {
    for (std::string_view id : ELEMENT_IDS) {
        ElementSettings element = default_element_settings();
        // apm_panel and units_panel start hidden; every other built-in id starts visible.
        element.visible = id != "apm_panel" && id != "units_panel";
        element.scope = default_scope_for(id);
        elements.insert_or_assign(std::string(id), std::move(element));
    }
}

Preset default_preset() {
    Preset preset;
    default_elements_map(preset.elements);
    return preset;
}

std::size_t preset_add_copy(std::vector<Preset>& presets, std::size_t index, std::string name) {
    std::uint16_t highest = 0;
    for (const Preset& preset : presets) highest = std::max(highest, preset.port);

    // highest is promoted to int before the addition, so 65535 + 1 = 65536 becomes 0 only in the
    // cast, and that 0 marks the case where no port lies above the highest.
    std::uint16_t port = static_cast<std::uint16_t>(highest + 1);
    if (port == 0) {
        // Past the last port: take the lowest free one from the default port
        // up (then from 1 up), so the copy never asks for port 0.
        auto in_use = [&](std::uint32_t candidate) {
            return std::any_of(presets.begin(), presets.end(),
                               [&](const Preset& preset) { return preset.port == candidate; });
        };
        for (std::uint32_t step = 0; step < 65535; ++step) {
            // Step 0 gives 4140, step 61395 gives 65535, step 61396 gives 1, and so on up to 4139:
            // each port from 1 to 65535 is tried once.
            std::uint32_t candidate = (kDefaultPresetPort - 1 + step) % 65535 + 1;
            if (!in_use(candidate)) {
                port = static_cast<std::uint16_t>(candidate);
                break;
            }
        }
    }

    // The elements are copied into `copy` before push_back, because a reallocation would move the
    // source preset. at() throws std::out_of_range for an invalid index.
    Preset copy{std::move(name), port, presets.at(index).elements};
    presets.push_back(std::move(copy));
    return presets.size() - 1;
}

bool element_visible_now(const ElementMap& elements, std::string_view element_id, std::uint64_t time_ms) {
    auto found = elements.find(std::string(element_id));
    if (found == elements.end()) return false;
    const ElementSettings& element = found->second;
    if (!element.visible) return false;
    if (element.mode != ElementMode::Cyclic) return true;
    // Example: show_ms 5000 and interval_ms 10000 give a 15000 ms period. At 16000 the offset is
    // 1000, so the element is shown; at 21000 the offset is 6000, so it is not.
    std::uint32_t period = element.show_ms + element.interval_ms;  // wraps in 32 bits
    // A period of 0 (both fields 0, or a sum that wraps) would divide by zero. With 1, every
    // offset is 0, so the element is shown whenever show_ms is above 0.
    if (period == 0) period = 1;
    return time_ms % period < element.show_ms;
}

std::vector<Preset> presets_for_json(const std::vector<Preset>& presets) {
    std::vector<Preset> copy;
    copy.reserve(presets.size());
    for (std::size_t i = 0; i < presets.size(); ++i) {
        // Only the first preset's elements are dropped; its name and port are still copied.
        if (i == 0) copy.push_back(Preset{presets[i].name, presets[i].port, {}});
        else copy.push_back(presets[i]);
    }
    return copy;
}

ElementSettings storable_element(const ElementSettings& element) {
    const ElementSettings defaults;
    ElementSettings out = element;
    out.x = storable_float(element.x, defaults.x);
    out.y = storable_float(element.y, defaults.y);
    out.scale = storable_float(element.scale, defaults.scale);
    out.bg_opacity = storable_float(element.bg_opacity, defaults.bg_opacity);
    out.opacity = storable_float(element.opacity, defaults.opacity);
    out.font_scale = storable_float(element.font_scale, defaults.font_scale);
    out.volume = storable_float(element.volume, defaults.volume);
    return out;
}

std::string_view mode_name(ElementMode mode) {
    return mode == ElementMode::Cyclic ? kModeNames[1] : kModeNames[0];
}

std::string_view scope_name(ElementScope scope) {
    auto index = static_cast<std::size_t>(scope);
    // An out-of-range value is named "always".
    return index < kScopeNames.size() ? kScopeNames[index] : kScopeNames[0];
}

std::string_view animation_name(AnimationKind kind) {
    auto index = static_cast<std::size_t>(kind);
    // An out-of-range value is named "fade", not "none".
    return index < kAnimationNames.size() ? kAnimationNames[index] : kAnimationNames[1];
}

std::optional<ElementMode> mode_from_name(std::string_view name) {
    return enum_from_name<ElementMode>(kModeNames, name);
}

std::optional<ElementScope> scope_from_name(std::string_view name) {
    return enum_from_name<ElementScope>(kScopeNames, name);
}

std::optional<AnimationKind> animation_from_name(std::string_view name) {
    return enum_from_name<AnimationKind>(kAnimationNames, name);
}

}  // namespace tarvo
