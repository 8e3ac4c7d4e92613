/*
 * Wraps Dear ImGui widgets so that each one, while drawn, reports its text to the glyph demand
 * (note_drawn_text) and, when a note list is installed, appends an ItemNote with its kind, visible
 * text, screen rectangle, font size and colour. set_item_notes installs or clears that list; every
 * noting widget checks it first, so noting does no work while it is null. Labels may carry an
 * ImGui "##" id suffix, which is cut off before text is measured or noted. WrappingRow,
 * text_width, button_width and fit_next_item_to_label measure with the current font for layout.
 */
#include "gui/widgets.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui_stdlib.h>

#include "gui/fonts/glyph_demand.h"
#include "gui/translations/translations.h"
#include "gui/window_scale.h"

namespace tarvo {

namespace {

// Not owned here: whoever calls set_item_notes keeps the vector alive until it passes nullptr.
std::vector<ItemNote>* g_notes = nullptr;

// Hover texts wrap at this many times the font size: a long explanation reads
// as a short paragraph instead of one line cut at the window's edge.
constexpr float kHoverTextEms = 35.0f;

// Example: "Delete##preset_delete" gives "Delete"; a label without "##" is returned whole.
std::string_view visible_part(std::string_view label) {
    std::size_t hidden = label.find("##");
    return hidden == std::string_view::npos ? label : label.substr(0, hidden);
}

void note(const char* kind, std::string_view text, ImU32 color) {
    if (!g_notes) return;
    // The rectangle is the last item's, so note must be called right after the widget it
    // describes.
    g_notes->push_back(ItemNote{kind, std::string(text), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                ImGui::GetFontSize(), color, {}});
}

ImU32 style_color(ImGuiCol which) { return ImGui::GetColorU32(which); }

}  // namespace

void set_item_notes(std::vector<ItemNote>* notes) { g_notes = notes; }

void note_item(const char* kind, std::string_view text, ImVec2 min, ImVec2 max, std::string value) {
    if (!g_notes) return;
    g_notes->push_back(ItemNote{kind, std::string(text), min, max, ImGui::GetFontSize(), style_color(ImGuiCol_Text),
                                std::move(value)});
}

std::string_view label_text(std::string_view label) { return visible_part(label); }

// Example: tr_label(lang, "preset.new", "preset_new") gives the translated text plus
// "##preset_new"; the id is the same in every language, so ImGui state survives a language change.
std::string tr_label(Lang lang, const char* key, const char* id) { return fmt::format("{}##{}", tr(lang, key), id); }

bool item_notes_on() { return g_notes != nullptr; }

void ui_text(std::string_view text) {
    note_drawn_text(text);
    // With an end pointer the view needs no NUL terminator, and "%" in the text is not treated as
    // a format.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    note("text", text, style_color(ImGuiCol_Text));
}

void ui_weak_text(std::string_view text) {
    note_drawn_text(text);
    ImGui::PushStyleColor(ImGuiCol_Text, style_color(ImGuiCol_TextDisabled));
    // Read after the push, so the noted colour is the disabled colour actually used.
    ImU32 color = style_color(ImGuiCol_Text);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    note("text", text, color);
}

void ui_colored_text(std::string_view text, ImU32 color) {
    note_drawn_text(text);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    note("text", text, color);
}

// The height is given in points and scaled to pixels by points().
void ui_space(float height) { ImGui::Dummy(ImVec2(0.0f, points(height))); }

bool ui_button(const char* label, ImVec2 size) {
    note_drawn_text(visible_part(label));
    bool pressed = ImGui::Button(label, size);
    note("button", visible_part(label), style_color(ImGuiCol_Text));
    return pressed;
}

bool ui_small_button(const char* label) {
    note_drawn_text(visible_part(label));
    bool pressed = ImGui::SmallButton(label);
    note("button", visible_part(label), style_color(ImGuiCol_Text));
    return pressed;
}

bool ui_checkbox(const char* label, bool* value) {
    note_drawn_text(visible_part(label));
    bool changed = ImGui::Checkbox(label, value);
    note("checkbox", visible_part(label), style_color(ImGuiCol_Text));
    return changed;
}

bool ui_collapsing_header(const char* label) {
    note_drawn_text(visible_part(label));
    bool open = ImGui::CollapsingHeader(label);
    note("header", visible_part(label), style_color(ImGuiCol_Text));
    return open;
}

void ui_strong_text(std::string_view text, ImU32 color) {
    note_drawn_text(text);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImVec2 at = ImGui::GetItemRectMin();
    // Drawing the text again one point to the right thickens the glyphs, a bold look from the
    // regular font.
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + points(1), at.y), color, text.data(), text.data() + text.size());
    note("strong", text, color);
}

void ui_strong_text(std::string_view text) { ui_strong_text(text, style_color(ImGuiCol_Text)); }

bool ui_link(std::string_view label) {
    ImU32 color = IM_COL32(110, 170, 255, 255);
    note_drawn_text(label);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    ImGui::PopStyleColor();
    bool hovered = ImGui::IsItemHovered();
    if (hovered) {
        ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), max, color);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    note("link", label, color);
    // True only for a left click while the cursor is over the text this frame; the underline and
    // hand cursor appear only while hovered.
    return hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

void ui_hover_text(std::string_view text) {
    // Must be called right after the item it explains, because IsItemHovered tests the last item.
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    note_drawn_text(text);
    // Wraps 35 font sizes from the tooltip's left; at a 16-pixel font that is 560 pixels.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * kHoverTextEms);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    note("hover", text, style_color(ImGuiCol_Text));
    ImGui::EndTooltip();
}

// The right edge is fixed at construction from the cursor and the space left, so the row must be
// built where it starts.
WrappingRow::WrappingRow()
    : right_edge_(ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x) {}

void WrappingRow::place(float width) {
    // The first item stays at the cursor; each later one first tries the same line.
    if (first_) {
        first_ = false;
        return;
    }
    ImGui::SameLine();
    // Example: right edge 600, cursor after SameLine at 520, width 100: 620 > 600, so the item
    // starts a new line.
    if (ImGui::GetCursorScreenPos().x + width > right_edge_) ImGui::NewLine();
}

float text_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

void fit_next_item_to_label(const char* label) {
    const std::string_view text = visible_part(label);
    if (text.empty()) return;
    // ItemInnerSpacing is the gap ImGui leaves between a widget and its label.
    const float label_width = ImGui::GetStyle().ItemInnerSpacing.x + text_width(text);
    const float left = ImGui::GetContentRegionAvail().x;
    if (ImGui::CalcItemWidth() + label_width <= left) return;
    // Example: 300 left, label 120, default width 250: 370 > 300, so the width becomes max(180,
    // 100) = 180; with a 250-wide label it becomes 100.
    ImGui::SetNextItemWidth(std::max(left - label_width, left / 3));
}

float button_width(std::string_view label) {
    // Matches the width ImGui gives a button of default size: the text plus frame padding on both
    // sides.
    return text_width(visible_part(label)) + 2 * ImGui::GetStyle().FramePadding.x;
}

bool ui_selectable(const char* label, bool selected) {
    note_drawn_text(visible_part(label));
    bool pressed = ImGui::Selectable(label, selected);
    note("selectable", visible_part(label), style_color(ImGuiCol_Text));
    return pressed;
}

bool ui_begin_combo(const char* label, const char* preview) {
    // Measured before: an open combo leaves its popup window as the last item.
    ImVec2 min = ImGui::GetCursorScreenPos();
    // The rectangle is built from the item width and frame height, not read from the last item.
    ImVec2 max(min.x + ImGui::CalcItemWidth(), min.y + ImGui::GetFrameHeight());
    note_drawn_text(preview);
    bool open = ImGui::BeginCombo(label, preview);
    if (g_notes) g_notes->push_back(ItemNote{"combo", preview, min, max, ImGui::GetFontSize(), style_color(ImGuiCol_Text), {}});
    return open;
}

bool ui_input_text_with_hint(const char* label, const char* hint, std::string& text, float width) {
    // An empty field shows its hint, so the hint is what needs glyphs and what is noted.
    note_drawn_text(text.empty() ? std::string_view(hint) : std::string_view(text));
    ImGui::SetNextItemWidth(points(width));
    bool changed = ImGui::InputTextWithHint(label, hint, &text);
    note("input", text.empty() ? std::string_view(hint) : std::string_view(text), style_color(ImGuiCol_Text));
    return changed;
}

bool ui_begin_window(const char* title, bool* open, ImGuiWindowFlags flags) {
    note_drawn_text(visible_part(title));
    bool visible = ImGui::Begin(title, open, flags);
    if (g_notes) {
        ItemNote window;
        window.kind = "window";
        window.text = visible_part(title);
        window.min = ImGui::GetWindowPos();
        // The note covers the whole window, from its position across its full size.
        window.max = ImVec2(window.min.x + ImGui::GetWindowSize().x, window.min.y + ImGui::GetWindowSize().y);
        window.font_size = ImGui::GetFontSize();
        window.color = style_color(ImGuiCol_Text);
        g_notes->push_back(std::move(window));
    }
    return visible;
}

}  // namespace tarvo
