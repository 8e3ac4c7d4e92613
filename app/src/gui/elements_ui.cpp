/*
 * Draws the main panel's per-element blocks in the order of ELEMENT_IDS, editing the map's entries
 * in place. For each id the map holds, element_row_ui draws the title, the "on" box and "edit…",
 * then element_controls_ui draws the quick row and, for cyclic elements, the timing row, disabled
 * while the element is hidden. Each function returns whether it changed a value, and the results
 * are or-ed up to elements_list_ui's caller. Widget ids are scoped by PushID on the element id, so
 * the same fixed "##" suffixes repeat in every block.
 */
#include "gui/elements_ui.h"

#include <fmt/format.h>
#include <imgui.h>

#include "gui/edit_widgets.h"
#include "gui/translations/translations.h"
#include "gui/widgets.h"
#include "gui/window_scale.h"

namespace tarvo {

namespace {

// Widths in unscaled points.
constexpr float kPositionWidth = 90.0f;
constexpr float kScaleWidth = 120.0f;
constexpr float kTimingWidth = 200.0f;

// The "##id" suffix keeps the widget id fixed while the shown text follows the language.
std::string label(Lang lang, const char* key, const char* id) { return fmt::format("{}##{}", tr(lang, key), id); }

// Only 'a' to 'z'; any other byte, including those of UTF-8 sequences, is left as it is.
bool ascii_lower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

std::string element_title(std::string_view element_id) {
    std::string title(element_id);
    bool word_start = true;
    for (char& c : title) {
        if (word_start && ascii_lower(c)) c = static_cast<char>(c - 'a' + 'A');
        // Set only by an underscore, so just the next character is raised: "match_panel" raises
        // 'm', then '_' makes 'p' a word start.
        word_start = c == '_';
    }
    return title;
}

bool elements_list_ui(Lang lang, ElementMap& elements, std::optional<std::string>& to_edit) {
    bool changed = false;
    // The order comes from ELEMENT_IDS, not from the map.
    for (std::string_view id : ELEMENT_IDS) {
        auto found = elements.find(std::string(id));
        if (found == elements.end()) continue;
        ElementSettings& element = found->second;
        // Begin and end pointers, since a string_view need not end in a null.
        ImGui::PushID(id.data(), id.data() + id.size());
        changed |= element_row_ui(element_title(id), lang, id, element, to_edit);
        // Read after the row: a box ticked or cleared in this frame governs the block already.
        changed |= element_controls_ui(element.visible, element, lang);
        ImGui::PopID();
        ImGui::Separator();
    }
    return changed;
}

bool element_row_ui(std::string_view title, Lang lang, std::string_view element_id, ElementSettings& element,
                    std::optional<std::string>& to_edit) {
    ImGui::AlignTextToFramePadding();
    ui_strong_text(title);
    ui_hover_text(tr_desc(lang, element_id));
    ImGui::SameLine();
    // Only the box counts as a change; an "edit…" click just sets to_edit.
    bool changed = ui_checkbox(label(lang, "app.on", "on").c_str(), &element.visible);
    ImGui::SameLine();
    if (ui_button(label(lang, "app.edit", "edit").c_str())) to_edit = std::string(element_id);
    ui_hover_text(tr(lang, "app.edit_tip"));
    return changed;
}

bool element_controls_ui(bool visible, ElementSettings& element, Lang lang) {
    ImGui::BeginDisabled(!visible);
    bool changed = element_quick_row_ui(element, lang);
    // Read after the radios: switching the mode shows or hides the row in this frame.
    if (element.mode == ElementMode::Cyclic) changed |= element_cycle_row_ui(element, lang);
    ImGui::EndDisabled();
    return changed;
}

bool element_quick_row_ui(ElementSettings& element, Lang lang) {
    bool changed = false;
    // The second test keeps a click on the radio already chosen from counting as a change.
    if (ui_radio(label(lang, "scope.always", "always").c_str(), element.mode == ElementMode::Always) &&
        element.mode != ElementMode::Always) {
        element.mode = ElementMode::Always;
        changed = true;
    }
    ImGui::SameLine();
    if (ui_radio(label(lang, "edit.periodically", "cyclic").c_str(), element.mode == ElementMode::Cyclic) &&
        element.mode != ElementMode::Cyclic) {
        element.mode = ElementMode::Cyclic;
        changed = true;
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(points(kPositionWidth));
    // Drags step by 1.0 with no bounds here.
    changed |= ui_drag_float("##x", element.x, 1.0f, "x %.1f");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(points(kPositionWidth));
    changed |= ui_drag_float("##y", element.y, 1.0f, "y %.1f");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(points(kScaleWidth));
    // Scale kept between 0.5 and 3.0.
    changed |= ui_slider_float(label(lang, "edit.scale", "scale").c_str(), element.scale, 0.5f, 3.0f, "%.2f");
    return changed;
}

bool element_cycle_row_ui(ElementSettings& element, Lang lang) {
    ImGui::SetNextItemWidth(points(kTimingWidth));
    // Shown for 500 to 30000 ms, hidden for 500 to 60000 ms.
    bool changed = ui_slider_u32(label(lang, "edit.visible_for", "show_ms").c_str(), element.show_ms, 500, 30000);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(points(kTimingWidth));
    changed |= ui_slider_u32(label(lang, "edit.hidden_for", "interval_ms").c_str(), element.interval_ms, 500, 60000);
    return changed;
}

}  // namespace tarvo
