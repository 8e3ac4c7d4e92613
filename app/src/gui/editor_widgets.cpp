/*
 * Converts colour texts to and from Rgb and draws the editor's further widgets: a colour button, a
 * multi-line box, a field with a hint and an hour slider. Each widget draws through the toolkit
 * and then, when item notes are on, records its kind, label, rectangle and value through
 * note_last, which must run right after its widget because it reads the last item's rectangle. A
 * colour text that does not parse is shown in the fallback colour and is left unchanged unless the
 * user picks a colour.
 */
#include "gui/editor_widgets.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "gui/fonts/glyph_demand.h"
#include "gui/widgets.h"

namespace tarvo {

namespace {

constexpr Rgb kFallbackColour{0xf5, 0xa6, 0x23};

// Value of one hexadecimal digit in either case, -1 for any other character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void note_last(const char* kind, const char* label, std::string value) {
    note_item(kind, label_text(label), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), std::move(value));
}

}  // namespace

std::optional<Rgb> parse_colour_text(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    // With a leading "+" only five digits remain, e.g. "+12345" reads as 0x012345.
    if (text.front() == '+') text.remove_prefix(1);
    std::uint32_t number = 0;
    for (char c : text) {
        int digit = hex_digit(c);
        if (digit < 0) return std::nullopt;
        // Each digit shifts in four bits: "0a0b0c" ends as 0x0a0b0c, split below into r 10, g 11,
        // b 12.
        number = number << 4 | static_cast<std::uint32_t>(digit);
    }
    return Rgb{static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 8),
               static_cast<std::uint8_t>(number)};
}

std::string colour_text(Rgb colour) { return fmt::format("#{:02x}{:02x}{:02x}", colour.r, colour.g, colour.b); }

Rgb shown_colour(std::string_view text) { return parse_colour_text(text).value_or(kFallbackColour); }

bool colour_button_ui(const char* label, std::string& text) {
    Rgb shown = shown_colour(text);
    float rgb[3] = {shown.r / 255.0f, shown.g / 255.0f, shown.b / 255.0f};
    bool picked = ImGui::ColorEdit3(label, rgb, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel);
    if (picked) {
        // Rounds to nearest: 0.5 gives 0.5 * 255 + 0.5 = 128.
        auto byte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        text = colour_text(Rgb{byte(rgb[0]), byte(rgb[1]), byte(rgb[2])});
    }
    // The note records the colour shown before this frame's pick.
    if (item_notes_on()) note_last("colour", label, colour_text(shown));
    return picked;
}

bool ui_text_box(const char* label, std::string& text, int rows) {
    // The height of `rows` text lines plus the top and bottom frame padding; width -FLT_MIN fills
    // the window.
    ImVec2 size(-FLT_MIN, ImGui::GetTextLineHeight() * static_cast<float>(rows) + ImGui::GetStyle().FramePadding.y * 2);
    note_drawn_text(text);
    bool changed = ImGui::InputTextMultiline(label, &text, size);
    if (item_notes_on()) note_last("box", label, text);
    return changed;
}

bool ui_text_field_hint(const char* label, const char* hint, std::string& text) {
    // An empty field shows the hint, so the hint is the text noted as drawn.
    note_drawn_text(text.empty() ? std::string_view(hint) : std::string_view(text));
    ImGui::SetNextItemWidth(-FLT_MIN);
    bool changed = ImGui::InputTextWithHint(label, hint, &text);
    if (item_notes_on()) note_last("field", label, text);
    return changed;
}

bool ui_slider_hour(const char* label, std::uint32_t& hour) {
    const std::uint32_t min = 0;
    const std::uint32_t max = 23;
    fit_next_item_to_label(label);
    // AlwaysClamp keeps a typed hour within 0 to 23.
    bool changed = ImGui::SliderScalar(label, ImGuiDataType_U32, &hour, &min, &max, "%u:00", ImGuiSliderFlags_AlwaysClamp);
    if (item_notes_on()) note_last("slider", label, fmt::format("{}:00", hour));
    return changed;
}

}  // namespace tarvo
