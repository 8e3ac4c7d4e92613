// Widgets that edit a value (text fields, radio buttons, drags, sliders) and
// the combo face and entries that show outside text, each noted like the
// wrappers of widgets.h (the note's value holds what the widget holds).
// Outside text (preset names) is drawn as given: never a format string, and
// never a label, whose "##" would cut it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

// A single-line text field bound to `text`; true on each change.
bool ui_text_field(const char* label, std::string& text);
// True when clicked.
bool ui_radio(const char* label, bool active);
// A float drag without bounds that also takes a typed number; a value that is
// not finite is refused (gui/float_guard.h). True when `value` changed.
bool ui_drag_float(const char* label, float& value, float speed, const char* format);
// A float slider from `min` to `max`; dragged and typed values are clamped,
// a typed value that is not finite is refused. True when `value` changed.
bool ui_slider_float(const char* label, float& value, float min, float max, const char* format);
// An integer slider (step 1) from `min` to `max`, typed values clamped.
bool ui_slider_u32(const char* label, std::uint32_t& value, std::uint32_t min, std::uint32_t max);

// BeginCombo whose closed face shows `face` as it is; EndCombo only when it
// returned true. Noted as "combo" with the face as its text.
bool ui_begin_combo_face(const char* label, std::string_view face);
// A selectable entry showing `text` as it is; its id comes from the ID stack
// (push one per entry). Noted as "selectable".
bool ui_selectable_text(std::string_view text, bool selected);

}  // namespace tarvo
