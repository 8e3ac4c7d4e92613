/*
 * Parses the path parameters of the media routes. A text parameter must be valid UTF-8, and an
 * index must be a checked decimal u64. The kind-and-index parser checks the text first, so its
 * error is the one reported when both parameters fail.
 */
#include "overlay_http/route_params.h"

#include <limits>

#include "common/utf8.h"

namespace tarvo {

namespace {

Error invalid_url(std::string detail) { return make_error("Invalid URL: " + detail); }

}  // namespace

Result<std::uint64_t> parse_index_path(std::string_view index) {
    // The refused text is decoded lossily so that invalid bytes still give a printable message.
    auto rejected = [&] { return invalid_url("Cannot parse `" + decode_utf8_lossy(index) + "` to a `u64`"); };
    std::string_view digits = index;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return rejected();
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return rejected();
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Overflow is tested before multiplying, because value*10+digit fits only when value ≤
        // (max−digit)/10. With digit 6 the bound is 1844674407370955160, so 18446744073709551616
        // is refused; with digit 5 the bound is 1844674407370955161, so 18446744073709551615 is
        // accepted.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return rejected();
        value = value * 10 + digit;
    }
    return value;
}

Result<KindIndex> parse_kind_index_path(std::string_view kind, std::string_view index) {
    Result<std::string> kind_text = parse_text_path(kind);
    if (!kind_text) return make_error(kind_text.error());
    Result<std::uint64_t> number = parse_index_path(index);
    if (!number) return make_error(number.error());
    return KindIndex{std::move(kind_text).value(), *number};
}

Result<std::string> parse_text_path(std::string_view text) {
    if (!is_valid_utf8(text)) return invalid_url("a path parameter is not valid UTF-8");
    return std::string(text);
}

}  // namespace tarvo
