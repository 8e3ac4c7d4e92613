// Writes the overlay data document as compact JSON in its fixed key order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "overlay_http/document/overlay_data.h"

namespace tarvo {

// One pass into one buffer; every key is always written, an absent value and
// a float that is not finite as null, text always as valid UTF-8. Written into
// `buffer`, whose capacity is kept (see JsonWriter).
std::string overlay_data_json(const OverlayData& data, std::string buffer = {});

// Members whose values were written beforehand by the functions below (kept
// from an earlier document whose inputs have not changed). An empty one is
// written from the record, as by the overload above.
struct WrittenMembers {
    std::string_view players;
    std::string_view chat;
    std::string_view strings;
    std::string_view elements;
};

std::string overlay_data_json(const OverlayData& data, const WrittenMembers& written, std::string buffer);

// The value of one member alone, byte for byte as the document holds it.
std::string overlay_player_json(const OverlayPlayer& player, std::string buffer = {});  // one of `players`
// An array of values written by the functions here: `players` of its entries.
std::string json_array_of(const std::vector<std::string_view>& values, std::string buffer = {});
std::string overlay_chat_json(const ChatState& chat, std::string buffer = {});
std::string overlay_strings_json(const std::vector<OverlayString>& strings, std::string buffer = {});
std::string overlay_elements_json(const std::vector<OverlayElement>& elements, std::string buffer = {});

}  // namespace tarvo
