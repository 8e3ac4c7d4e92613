// Writes the overlay data document as compact JSON in its fixed key order.
#pragma once

#include <string>

#include "overlay_http/document/overlay_data.h"

namespace tarvo {

// One pass into one buffer; every key is always written, an absent value and
// a float that is not finite as null, text always as valid UTF-8. Written into
// `buffer`, whose capacity is kept (see JsonWriter).
std::string overlay_data_json(const OverlayData& data, std::string buffer = {});

}  // namespace tarvo
