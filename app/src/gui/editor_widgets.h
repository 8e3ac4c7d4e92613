// Widgets of the element editor beyond edit_widgets.h: the colour button of a
// colour text, multi-line text boxes, a text field with a hint and the
// day-start slider, each noted like the other wrappers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The colour of a colour text: leading "#"s dropped, then exactly six bytes
// read as one hexadecimal number (one leading "+" allowed). None otherwise.
std::optional<Rgb> parse_colour_text(std::string_view text);
// "#" and six lower-case hexadecimal digits.
std::string colour_text(Rgb colour);
// The colour a text shows: its own, else #f5a623.
Rgb shown_colour(std::string_view text);

// The toolkit's colour button for `text`; only a pick rewrites the text
// (as `colour_text`). True on a pick.
bool colour_button_ui(const char* label, std::string& text);
// A multi-line box `rows` lines tall, as wide as the window. True on each edit.
bool ui_text_box(const char* label, std::string& text, int rows);
// A single-line field as wide as the window showing `hint` while empty.
bool ui_text_field_hint(const char* label, const char* hint, std::string& text);
// An hour slider, 0 to 23, its value shown with ":00".
bool ui_slider_hour(const char* label, std::uint32_t& hour);

}  // namespace tarvo
