// The `elements` list of the overlay data document: one entry per element of
// the server's preset, with its visibility at this moment and what the page
// needs to place, style and fill it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gui/translations/lang.h"
#include "overlay_http/document/overlay_data.h"
#include "settings/element_settings.h"

namespace tarvo {

// The text split at each line feed, every piece trimmed of Unicode white
// space (so a carriage return goes too), empty pieces dropped. Line i is what
// the media routes serve at index i and what the entries address as item i.
std::vector<std::string> content_lines(std::string_view content);

// One entry per map entry, switched-off elements included (with `shown`
// false), sorted by id so that consecutive documents list them alike.
std::vector<OverlayElement> overlay_element_texts(const ElementMap& elements, std::uint64_t overlay_time_ms, Lang lang);

}  // namespace tarvo
