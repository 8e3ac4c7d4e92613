// Whether the update feed offers a version newer than this build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "meta/meta_records.h"

namespace tarvo {

// This build's version, fixed when the program is built.
inline constexpr std::string_view BUILD_VERSION = TARVO_VERSION;

// One point-separated piece of a version: its number, or none when the piece
// is not a number.
using VersionPart = std::optional<std::uint64_t>;

// Splits at every "." (empty pieces count), trims Unicode white space from each
// piece; a piece is a number when it is at most one "+" and one or more ASCII
// digits whose value fits in 64 bits. Never empty.
std::vector<VersionPart> version_parts(std::string_view text);

// Compares part by part: a number beats a non-number and a missing part; a
// missing or non-number part loses to a number.
bool version_is_newer(std::string_view offered, std::string_view build);

// The changelog's `latest`, exactly as given, when it is newer than
// BUILD_VERSION; none otherwise and when the feed has no changelog.
std::optional<std::string> newer_version(const MetaFeed& feed);

}  // namespace tarvo
