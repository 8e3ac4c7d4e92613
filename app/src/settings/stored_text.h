// Lenient readers of the texts stored in the table `settings` and in the
// application options. They never fail: an unknown text gives a fixed value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/app_settings.h"
#include "settings/element_settings.h"

namespace tarvo {

// Exact names; any other text (and "fade") gives fade.
AnimationKind animation_from_text(std::string_view text);
ChatAnimation chat_animation_from_text(std::string_view text);
// "in_match" and "out_of_match"; any other text gives always.
ElementScope scope_from_text(std::string_view text);

// Decimal digits with one optional leading "+", at most 4294967295; none for
// anything else (empty, a lone sign, a minus, white space, too large).
std::optional<std::uint32_t> unsigned_from_text(std::string_view text);
// Exactly "1" is true; every other text is false.
bool bool_from_text(std::string_view text);

std::string unsigned_text(std::uint32_t value);
std::string bool_text(bool value);

}  // namespace tarvo
