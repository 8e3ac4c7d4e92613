// The window's widgets: thin wrappers over the toolkit that, while a note list
// is installed, note each drawn item's visible text and rectangle. Tests read
// the notes to check texts and their order and to click by rectangle; the
// program installs none, and then a wrapper costs one pointer test.
//
// Every wrapper that draws a text also hands it to `note_drawn_text`
// (glyph_demand.h), so that characters the font atlas lacks are added to it.
// Sizes given to them are in points (window_scale.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "gui/translations/lang.h"

namespace tarvo {

struct ItemNote {
    // "text", "strong", "link", "button", "checkbox", "header", "combo", "selectable", "input", "radio", "window",
    // "hover" (a hover text, with the rectangle of its wrapped lines)
    std::string kind;
    std::string text;  // the visible text (a label without its "##" part; a field's text, else its hint)
    ImVec2 min;
    ImVec2 max;
    float font_size = 0;  // pixel height of the font it was drawn with
    ImU32 color = 0;      // text colour
    std::string value;    // what a field, drag or slider holds, as text
};

// Installs the list that the wrappers append to (none: nothing is noted).
// The caller clears it between frames as it likes.
void set_item_notes(std::vector<ItemNote>* notes);

// For wrappers outside this file: notes an item with its visible text, its
// rectangle and its value text (nothing while no list is installed), and
// tells whether a list is installed, so that a value text is built only then.
void note_item(const char* kind, std::string_view text, ImVec2 min, ImVec2 max, std::string value = {});
bool item_notes_on();
// The visible part of a label: up to its "##".
std::string_view label_text(std::string_view label);
// The label "{translation of key}##{id}": a change of language keeps the
// item's ID, so the toolkit keeps its state (open, focused, moved).
std::string tr_label(Lang lang, const char* key, const char* id);

// The colour of titles, the overlay address and notices: #f5a623.
inline constexpr ImU32 kAccentColor = IM_COL32(245, 166, 35, 255);

// Plain text, drawn as given (never as a format string).
void ui_text(std::string_view text);
// Dimmed text, for hints, statuses and the version.
void ui_weak_text(std::string_view text);
// Text in a colour.
void ui_colored_text(std::string_view text, ImU32 color);
// Vertical space of `height` points.
void ui_space(float height);

// A size component of 0 fits the label.
bool ui_button(const char* label, ImVec2 size = ImVec2(0, 0));
bool ui_small_button(const char* label);
bool ui_checkbox(const char* label, bool* value);
bool ui_collapsing_header(const char* label);
// Emphasised text: drawn twice, a point apart. Noted as "strong".
void ui_strong_text(std::string_view text, ImU32 color);
void ui_strong_text(std::string_view text);
// Text in the link colour, underlined under the mouse; true when clicked.
// Noted as "link".
bool ui_link(std::string_view label);
// The hover text of the last item, wrapped into lines of about 35 ems.
void ui_hover_text(std::string_view text);

// Items left to right that move to the next line when the width left on the
// current one is too small. Call `place` with an item's width before drawing it.
class WrappingRow {
public:
    WrappingRow();
    void place(float width);

private:
    float right_edge_;
    bool first_ = true;
};

// The width of a text item.
float text_width(std::string_view text);
// Before a field whose label the toolkit draws to its right: the field is
// made narrower (down to a third of the width left) when the two would not
// fit the width left on the line, so that the label ends inside the window.
void fit_next_item_to_label(const char* label);
// The width of a button with this label (its visible part) and no size given.
float button_width(std::string_view label);
bool ui_selectable(const char* label, bool selected);
// BeginCombo with the note of its closed face; EndCombo only when it returned true.
bool ui_begin_combo(const char* label, const char* preview);

// A single-line field on `text`, `width` points wide, showing `hint` while
// empty; true when the text changed. Noted as "input".
bool ui_input_text_with_hint(const char* label, const char* hint, std::string& text, float width);
// Begin of a floating window (End must follow whatever it returns); the window
// is noted as "window" with its title up to "###" and its outer rectangle.
bool ui_begin_window(const char* title, bool* open, ImGuiWindowFlags flags = 0);

}  // namespace tarvo
