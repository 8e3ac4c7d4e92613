#include "settings/app_settings.h"

#include <array>
#include <cstddef>

namespace tarvo {

namespace {

constexpr std::array<std::string_view, 7> kChatAnimationNames = {
    "none", "fade", "slide_left", "slide_right", "alternate", "slide_up", "scale",
};

constexpr std::array<std::string_view, 4> kLanguageCodes = {"en", "pl", "zh-Hans", "ko"};

}  // namespace

std::string_view chat_animation_name(ChatAnimation animation) {
    auto index = static_cast<std::size_t>(animation);
    return index < kChatAnimationNames.size() ? kChatAnimationNames[index] : kChatAnimationNames[1];
}

std::string_view language_code(Lang language) {
    auto index = static_cast<std::size_t>(language);
    return index < kLanguageCodes.size() ? kLanguageCodes[index] : kLanguageCodes[0];
}

std::optional<Lang> language_from_code(std::string_view code) {
    for (std::size_t i = 0; i < kLanguageCodes.size(); ++i) {
        if (kLanguageCodes[i] == code) return static_cast<Lang>(i);
    }
    return std::nullopt;
}

}  // namespace tarvo
