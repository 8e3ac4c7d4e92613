/*
 * Decides whether an offered version text is newer than this build. Both texts are split at points
 * into parts that are a number or none, and the parts are compared from the left until one of them
 * decides.
 */
#include "meta/version.h"

#include <algorithm>
#include <charconv>

#include "common/text.h"

namespace tarvo {

namespace {

// Examples after trimming: "+7" and "007" give 7, while "+", "-1" and "1a" give none.
VersionPart read_part(std::string_view piece) {
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // from_chars reports a value above 18446744073709551615 as out of range, so such a piece is
    // none rather than a wrapped number.
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

}  // namespace

std::vector<VersionPart> version_parts(std::string_view text) {
    std::vector<VersionPart> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t point = text.find('.', start);
        // With no further point, npos as the length takes the rest of the text, so "1..2" gives
        // [1, none, 2] and "" gives [none].
        std::string_view piece = text.substr(start, point == std::string_view::npos ? point : point - start);
        parts.push_back(read_part(trim_white_space(piece)));
        if (point == std::string_view::npos) return parts;
        start = point + 1;
    }
}

bool version_is_newer(std::string_view offered, std::string_view build) {
    std::vector<VersionPart> offered_parts = version_parts(offered);
    std::vector<VersionPart> build_parts = version_parts(build);
    // Examples: "1.10" against "1.9" is newer because 10 > 9; "2.0.0" against "2.0" is newer
    // because the extra 0 is a number; "1.2" against "1.2.1" is not.
    std::size_t positions = std::max(offered_parts.size(), build_parts.size());
    for (std::size_t i = 0; i < positions; ++i) {
        bool has_offered = i < offered_parts.size();
        bool has_build = i < build_parts.size();
        if (has_offered && has_build) {
            const VersionPart& a = offered_parts[i];
            const VersionPart& b = build_parts[i];
            if (a && b) {
                if (*a != *b) return *a > *b;
                continue;
            }
            if (a || b) return a.has_value();  // a number ranks above a non-number
            continue;
        }
        // One list has run out.
        const VersionPart& present = has_offered ? offered_parts[i] : build_parts[i];
        if (present) return has_offered;
        return offered != build;
    }
    return false;
}

std::optional<std::string> newer_version(const MetaFeed& feed) {
    if (!feed.changelog) return std::nullopt;
    if (!version_is_newer(feed.changelog->latest, BUILD_VERSION)) return std::nullopt;
    return feed.changelog->latest;
}

}  // namespace tarvo
