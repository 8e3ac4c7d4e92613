// The overlay elements list of the main panel: one block per element of the
// selected preset, in the fixed order of ELEMENT_IDS, to switch it on or off,
// place it, size it, set its showing rhythm and open its editor. It works on
// the frame's copy of the preset's elements; the panel writes it back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gui/translations/lang.h"
#include "settings/element_settings.h"

namespace tarvo {

// The id with its first character and each one after an underscore in upper
// case when it is an ASCII lower-case letter: "match_panel" -> "Match_Panel".
std::string element_title(std::string_view element_id);

// The whole list. Ids the map lacks are skipped; `to_edit` gets the id whose
// "edit…" was clicked. True when an element changed.
bool elements_list_ui(Lang lang, ElementMap& elements, std::optional<std::string>& to_edit);

// The row: strong title with the element's description as hover text, the
// "on" box and "edit…". True when `visible` changed.
bool element_row_ui(std::string_view title, Lang lang, std::string_view element_id, ElementSettings& element,
                    std::optional<std::string>& to_edit);

// The block below the row, disabled while `visible` is false: the quick row,
// then the timing row while the element is cyclic. True when it changed.
bool element_controls_ui(bool visible, ElementSettings& element, Lang lang);
// Mode radios, "x " and "y " drags, the scale slider.
bool element_quick_row_ui(ElementSettings& element, Lang lang);
// Visible-for and hidden-for sliders.
bool element_cycle_row_ui(ElementSettings& element, Lang lang);

}  // namespace tarvo
