// Addresses: parts of a URL as libcurl reads them, loopback hosts, and the
// escaping of one path or query component.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace tarvo {

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case, without the brackets of an IPv6 address
    std::string port;    // always set: the scheme's default when the URL names none
};

Result<UrlParts> parse_url(const std::string& url);

// "localhost", 127.0.0.0/8 and ::1.
bool is_loopback_host(std::string_view host);

// Every byte except A-Z, a-z, 0-9, "-", ".", "_" and "~" becomes "%" and two
// upper-case hexadecimal digits ("Name#1234" -> "Name%231234").
std::string percent_encode_component(std::string_view text);

}  // namespace tarvo
