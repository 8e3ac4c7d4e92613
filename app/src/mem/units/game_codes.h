// The four-character codes of the game's object types and what they tell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// A type id holds its first character in the most significant byte ("hpea" is
// 0x68706561). The text exists when the first character is an ASCII letter and
// all four are ASCII letters or digits.
std::optional<std::string> fourcc_text(std::uint32_t id);

// The workers of the four races: "hpea", "opeo", "uaco", "ewsp".
bool is_worker_code(std::string_view code);
// Heroes are the unit types whose code starts with an upper-case letter.
bool is_hero_code(std::string_view code);
// Hero skills: "A", then an upper-case letter, and not an item ability ("AI").
bool is_skill_code(std::string_view code);

}  // namespace tarvo
