// Which addresses from outside documents the window hands to the desktop.
#pragma once

#include <string_view>

namespace tarvo {

// An absolute http or https address: the scheme (any letter case), "://" and
// a host, with no white space, control character or invalid UTF-8 anywhere.
bool is_web_address(std::string_view text);

// Opens the address in the system's browser when it is a web address; true
// when it was handed on. Anything else is refused and opens nothing.
bool open_web_link(std::string_view address);

}  // namespace tarvo
