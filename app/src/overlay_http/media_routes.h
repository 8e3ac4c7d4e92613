// The media routes: the images of the "images" element, the win and loss
// sounds of the "sounds" element, by their index in the element's list, and
// the game's icons by object code. Every failure is 404 with an empty body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "overlay_http/overlay_answer.h"
#include "overlay_http/overlay_handler_state.h"

namespace tarvo {

// Content types by the file name's extension (the text after the last dot of
// the final component; none when the only dot comes first), ignoring ASCII
// case; "image/jpeg" and "audio/mpeg" for anything else.
std::string_view image_content_type(std::string_view path);
std::string_view sound_content_type(std::string_view path);

// Line `index` of the content of the element `element_id` in the server's
// preset, copied out under the settings lock; none when the preset, the
// element or the line is missing. `alt` picks content_alt.
std::optional<std::string> media_path(const OverlayHandlerState& state, std::string_view element_id, bool alt,
                                      std::uint64_t index);

// "/overlay/image/{index}".
OverlayAnswer overlay_image(const OverlayHandlerState& state, std::uint64_t index);

// "/overlay/sound/{kind}/{index}": the loss list for the kind "loss" exactly,
// the win list for any other kind.
OverlayAnswer overlay_sound(const OverlayHandlerState& state, std::string_view kind, std::uint64_t index);

// "/overlay/icon/{id}": from the process-wide icon set, without a lock; 404
// while the icon set is not loaded.
OverlayAnswer overlay_icon(std::string_view id);

}  // namespace tarvo
