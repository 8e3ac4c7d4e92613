/*
 * Turns stored option texts into values and values back into text. The enum readers fall back to
 * fade or always on an unknown name. The number reader returns none rather than guessing. Bools
 * are written as "1" and "0".
 */
#include "settings/stored_text.h"

#include <charconv>
#include <limits>

namespace tarvo {

AnimationKind animation_from_text(std::string_view text) {
    return animation_from_name(text).value_or(AnimationKind::Fade);
}

ChatAnimation chat_animation_from_text(std::string_view text) {
    // Tries each value from 0 up to Scale and returns the first whose name equals the text
    // exactly.
    for (std::uint8_t i = 0; i <= static_cast<std::uint8_t>(ChatAnimation::Scale); ++i) {
        auto animation = static_cast<ChatAnimation>(i);
        if (chat_animation_name(animation) == text) return animation;
    }
    return ChatAnimation::Fade;
}

ElementScope scope_from_text(std::string_view text) {
    return scope_from_name(text).value_or(ElementScope::Always);
}

std::optional<std::uint32_t> unsigned_from_text(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // from_chars alone would accept a leading minus; only digits may remain.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects a range error and trailing text: for "12a" parsing stops at "a", so end falls short;
    // "+42" gives 42.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool bool_from_text(std::string_view text) { return text == "1"; }

std::string unsigned_text(std::uint32_t value) { return std::to_string(value); }

std::string bool_text(bool value) { return value ? "1" : "0"; }

}  // namespace tarvo
