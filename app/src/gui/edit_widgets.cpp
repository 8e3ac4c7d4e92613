#include "gui/edit_widgets.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "gui/float_guard.h"
#include "gui/fonts/glyph_demand.h"
#include "gui/widgets.h"

namespace tarvo {

namespace {

std::string value_text(float value) { return item_notes_on() ? fmt::format("{}", value) : std::string(); }

void note_last(const char* kind, const char* label, std::string value = {}) {
    note_item(kind, label_text(label), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), std::move(value));
}

}  // namespace

bool ui_text_field(const char* label, std::string& text) {
    note_drawn_text(text);
    bool changed = ImGui::InputText(label, &text);
    if (item_notes_on()) note_last("field", label, text);
    return changed;
}

bool ui_radio(const char* label, bool active) {
    note_drawn_text(label_text(label));
    bool pressed = ImGui::RadioButton(label, active);
    note_last("radio", label, active ? "on" : "off");
    return pressed;
}

bool ui_drag_float(const char* label, float& value, float speed, const char* format) {
    float edited = value;
    fit_next_item_to_label(label);
    bool moved = ImGui::DragFloat(label, &edited, speed, 0.0f, 0.0f, format);
    bool changed = moved && take_finite(value, edited);
    note_last("drag", label, value_text(value));
    return changed;
}

bool ui_slider_float(const char* label, float& value, float min, float max, const char* format) {
    // Clamped here, after the finite test: the toolkit's own clamp would turn
    // a typed infinity into a bound and let NaN through.
    float edited = value;
    fit_next_item_to_label(label);
    bool moved = ImGui::SliderFloat(label, &edited, min, max, format);
    bool changed = moved && take_finite(value, edited, min, max);
    note_last("slider", label, value_text(value));
    return changed;
}

bool ui_slider_u32(const char* label, std::uint32_t& value, std::uint32_t min, std::uint32_t max) {
    fit_next_item_to_label(label);
    bool changed = ImGui::SliderScalar(label, ImGuiDataType_U32, &value, &min, &max, "%u", ImGuiSliderFlags_AlwaysClamp);
    if (item_notes_on()) note_last("slider", label, std::to_string(value));
    return changed;
}

bool ui_begin_combo_face(const char* label, std::string_view face) {
    // The face is drawn by us after the frame: the toolkit's preview text
    // would hide everything from a "##" on.
    ImVec2 min = ImGui::GetCursorScreenPos();
    ImVec2 max(min.x + ImGui::CalcItemWidth(), min.y + ImGui::GetFrameHeight());
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImU32 color = ImGui::GetColorU32(ImGuiCol_Text);
    ImFont* font = ImGui::GetFont();
    float font_size = ImGui::GetFontSize();
    ImVec2 pad = ImGui::GetStyle().FramePadding;

    bool open = ImGui::BeginCombo(label, nullptr);
    note_drawn_text(face);
    ImVec4 clip(min.x + pad.x, min.y, std::max(min.x + pad.x, max.x - ImGui::GetFrameHeight() - pad.x), max.y);
    draw->AddText(font, font_size, ImVec2(min.x + pad.x, min.y + pad.y), color, face.data(), face.data() + face.size(),
                  0.0f, &clip);
    note_item("combo", face, min, max);  // measured before: an open combo leaves its popup as the last item
    // A face cut at the arrow is read whole under the mouse (while closed, the combo is the last item).
    bool cut = min.x + pad.x + text_width(face) > clip.z;
    if (!open && cut) ui_hover_text(face);
    return open;
}

bool ui_selectable_text(std::string_view text, bool selected) {
    ImVec2 at = ImGui::GetCursorScreenPos();
    float width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
    note_drawn_text(text);
    bool pressed = ImGui::Selectable("##entry", selected, 0, ImVec2(width, 0));
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
    note_item("selectable", text, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    return pressed;
}

}  // namespace tarvo
