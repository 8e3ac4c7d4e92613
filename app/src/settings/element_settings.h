// Overlay element settings and presets: the records, their defaults, the copy
// of a preset onto a new port and the periodic visibility rule.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvo {

enum class ElementMode : std::uint8_t { Always = 0, Cyclic = 1 };

enum class ElementScope : std::uint8_t { Always = 0, InMatch = 1, OutOfMatch = 2 };

enum class AnimationKind : std::uint8_t {
    None = 0,
    Fade = 1,
    SlideUp = 2,
    SlideDown = 3,
    SlideLeft = 4,
    SlideRight = 5,
    Scale = 6,
};

// The settings of one overlay element, in declaration order (also the order
// of the keys in the stored JSON text).
struct ElementSettings {
    bool visible = true;
    ElementMode mode = ElementMode::Always;
    std::uint32_t show_ms = 5000;
    std::uint32_t interval_ms = 10000;
    float x = 10.0f;
    float y = 10.0f;
    float scale = 1.0f;
    std::string accent = "#f5a623";
    std::string text = "#e8ecf3";
    float bg_opacity = 0.72f;
    float opacity = 1.0f;
    AnimationKind animation = AnimationKind::Fade;
    AnimationKind anim_exit = AnimationKind::Fade;
    std::uint32_t anim_ms = 350;
    float font_scale = 1.0f;
    ElementScope scope = ElementScope::Always;
    bool w3c_only = false;
    std::string content;
    std::uint32_t item_ms = 8000;
    std::uint32_t item_gap_ms = 1000;
    std::string content_alt;
    float volume = 0.8f;
    std::string fx_win = "slash";
    std::string fx_loss = "blood";

    bool operator==(const ElementSettings&) const = default;
};

// Element id -> settings. Ids outside ELEMENT_IDS are kept like the others.
using ElementMap = std::unordered_map<std::string, ElementSettings>;

struct Preset {
    std::string name;
    std::uint16_t port = 4140;
    ElementMap elements;

    bool operator==(const Preset&) const = default;
};

inline constexpr std::uint16_t kDefaultPresetPort = 4140;

// The built-in element ids, in the order of the element list.
inline constexpr std::array<std::string_view, 23> ELEMENT_IDS = {
    "match_panel", "hero_panel",    "units_panel", "apm_panel",     "win_probability", "scouting",
    "h2h",         "scoreboard",    "form",        "result_screen", "chat",            "opponent_form",
    "mmr_curve",   "streak",        "race_record", "sounds",        "result_fx",       "notes",
    "images",      "ticker",        "clock",       "signature",     "website",
};

// The defaults of every field: visible true and scope always.
ElementSettings default_element_settings();

// in_match for the match-bound panels, out_of_match for "result_screen",
// always otherwise (exact, case-sensitive comparison).
ElementScope default_scope_for(std::string_view element_id);

// Puts the default entry of every built-in id into `elements`, replacing an
// entry with the same id; other ids stay.
void default_elements_map(ElementMap& elements);

// One preset with an empty name, the default port and the default elements.
Preset default_preset();

// Appends a copy of the elements of presets[index] under `name` on the port
// above the highest one in use (or, when that is 65535, the lowest free port
// from 4140 up) and returns the new preset's index. `index` must be valid.
std::size_t preset_add_copy(std::vector<Preset>& presets, std::size_t index, std::string name);

// Whether the element is on screen at overlay time `time_ms`: switched on and
// either always shown or within the first show_ms of its period.
bool element_visible_now(const ElementMap& elements, std::string_view element_id, std::uint64_t time_ms);

// The list as stored in the JSON text: the first preset's elements are left
// out because they are stored as rows of their own.
std::vector<Preset> presets_for_json(const std::vector<Preset>& presets);

// The element as it may be stored: a float field that is not finite (which
// the JSON text could only write as null, unreadable at the next load) takes
// that field's default.
ElementSettings storable_element(const ElementSettings& element);

// Stored names of the enumerations.
std::string_view mode_name(ElementMode mode);
std::string_view scope_name(ElementScope scope);
std::string_view animation_name(AnimationKind kind);

// Exact, case-sensitive inverses of the names; none for any other text.
std::optional<ElementMode> mode_from_name(std::string_view name);
std::optional<ElementScope> scope_from_name(std::string_view name);
std::optional<AnimationKind> animation_from_name(std::string_view name);

}  // namespace tarvo
