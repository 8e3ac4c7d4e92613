// The shared settings record: presets, chat options, day start, observer mode
// and the interface language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gui/translations/lang.h"
#include "settings/element_settings.h"

namespace tarvo {

// Enter and exit animations of chat messages.
enum class ChatAnimation : std::uint8_t {
    None = 0,
    Fade = 1,
    SlideLeft = 2,
    SlideRight = 3,
    Alternate = 4,
    SlideUp = 5,
    Scale = 6,
};

struct AppSettings {
    std::vector<Preset> presets = {default_preset()};
    std::uint32_t day_start_hour = 6;
    bool observer_mode = false;
    std::string chat_channel;
    std::string chat_youtube;
    bool chat_twitch_on = true;
    bool chat_youtube_on = false;
    std::uint32_t chat_message_ms = 20000;
    std::uint32_t chat_max_messages = 12;
    ChatAnimation chat_enter = ChatAnimation::Alternate;
    ChatAnimation chat_exit = ChatAnimation::Fade;
    std::uint32_t chat_anim_ms = 400;
    bool chat_twitch_colors = true;
    std::string chat_icons = "off";  // "off", "color" or "accent"
    Lang language = Lang::en;

    bool operator==(const AppSettings&) const = default;
};

// Stored name of a chat animation.
std::string_view chat_animation_name(ChatAnimation animation);

// The element `id` of preset `index`, if the record has both: the window's
// indexes are checked against the record as it is now.
ElementSettings* find_element(AppSettings& settings, std::size_t index, const std::string& id);

}  // namespace tarvo
