// Decoding of a response body to UTF-8 text by the charset its Content-Type names.
#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// The charset parameter of a Content-Type value ("text/html; charset=\"UTF-8\""
// -> "UTF-8"), or empty when it names none.
std::string content_type_charset(std::string_view content_type);

// UTF-8 when the charset is empty or not known; undecodable bytes become U+FFFD.
// A leading byte-order mark (U+FEFF) is dropped.
std::string decode_body_text(std::string_view body, std::string_view charset);

}  // namespace tarvo
