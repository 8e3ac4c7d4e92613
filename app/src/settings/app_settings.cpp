/*
 * Gives stored names of chat animations and finds an element of a preset by index and id.
 */
#include "settings/app_settings.h"

#include <array>
#include <cstddef>

namespace tarvo {

namespace {

constexpr std::array<std::string_view, 7> kChatAnimationNames = {
    "none", "fade", "slide_left", "slide_right", "alternate", "slide_up", "scale",
};

}  // namespace

std::string_view chat_animation_name(ChatAnimation animation) {
    auto index = static_cast<std::size_t>(animation);
    // The names follow the enum's values in order; a value outside them, such as 9, gives "fade".
    return index < kChatAnimationNames.size() ? kChatAnimationNames[index] : kChatAnimationNames[1];
}

ElementSettings* find_element(AppSettings& settings, std::size_t index, const std::string& id) {
    // An index out of range gives null instead of reading past presets.
    if (index >= settings.presets.size()) return nullptr;
    ElementMap& elements = settings.presets[index].elements;
    auto found = elements.find(id);
    return found == elements.end() ? nullptr : &found->second;
}

}  // namespace tarvo
