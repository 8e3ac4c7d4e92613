/*
 * Decides whether text is an http or https address and hands only such text to the desktop opener.
 * is_web_address checks UTF-8 first, rejects white space and control characters, then requires a
 * scheme and a non-empty host.
 */
#include "gui/web_address.h"

#include <string>

#include "common/text.h"
#include "common/utf8.h"
#include "platform/desktop_opener.h"

namespace tarvo {

namespace {

bool starts_with_scheme(std::string_view text, std::string_view scheme) {
    return text.size() >= scheme.size() && ascii_equal_ignore_case(text.substr(0, scheme.size()), scheme);
}

bool has_space_or_control(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = next_code_point(text, at);
        // Rejects ASCII controls and space, DEL through no-break space, and the Unicode space,
        // line and paragraph separators and the BOM.
        if (c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
            c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool is_web_address(std::string_view text) {
    // Validity is checked first, so next_code_point only walks valid UTF-8.
    if (!is_valid_utf8(text) || has_space_or_control(text)) return false;
    std::string_view rest;
    if (starts_with_scheme(text, "https://")) {
        rest = text.substr(8);
    } else if (starts_with_scheme(text, "http://")) {
        rest = text.substr(7);
    } else {
        return false;
    }
    std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    return !host.empty();
}

bool open_web_link(std::string_view address) {
    if (!is_web_address(address)) return false;
    open_with_desktop(std::string(address));
    return true;
}

}  // namespace tarvo
