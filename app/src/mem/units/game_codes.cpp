#include "mem/units/game_codes.h"

namespace tarvo {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::optional<std::string> fourcc_text(std::uint32_t id) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((id >> (24 - 8 * i)) & 0xFF);
    if (!is_ascii_letter(text[0])) return std::nullopt;
    for (char c : text) {
        if (!is_ascii_letter(c) && !is_ascii_digit(c)) return std::nullopt;
    }
    return text;
}

bool is_worker_code(std::string_view code) {
    return code == "hpea" || code == "opeo" || code == "uaco" || code == "ewsp";
}

bool is_hero_code(std::string_view code) { return !code.empty() && is_upper(code[0]); }

bool is_skill_code(std::string_view code) {
    return code.size() >= 2 && code[0] == 'A' && is_upper(code[1]) && code[1] != 'I';
}

}  // namespace tarvo
