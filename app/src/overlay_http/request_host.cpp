#include "overlay_http/request_host.h"

#include "common/text.h"

namespace tarvo {

bool is_loopback_host(std::optional<std::string_view> host) {
    if (!host) return false;
    std::string_view name = *host;
    // An IPv6 literal keeps its brackets; the port follows the last colon after them.
    std::size_t name_end = name.starts_with('[') ? name.find(']') : name.find(':');
    if (name_end != std::string_view::npos) {
        if (name.starts_with('[')) ++name_end;
        std::string_view rest = name.substr(name_end);
        if (!rest.empty() && rest.front() != ':') return false;
        name = name.substr(0, name_end);
    }
    for (std::string_view allowed : {"127.0.0.1", "localhost", "[::1]"}) {
        if (ascii_equal_ignore_case(name, allowed)) return true;
    }
    return false;
}

}  // namespace tarvo
