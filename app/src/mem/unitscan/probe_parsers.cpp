/*
 * Parses typed and stored probe lines by hand. tokens_of splits a line at ASCII white space, and
 * parse_hex_arg and parse_digits read the address and the kind. A grammar check gates strtod for
 * float values, so text that strtod alone would accept, such as hexadecimal floats or leading
 * spaces, is refused.
 */
#include "mem/unitscan/probe_parsers.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "common/digit_text.h"
#include "common/text.h"

namespace tarvo {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Runs of white space, leading and trailing included, give no empty tokens: " 1f  2 " gives "1f"
// and "2". The views point into line, so line must outlive them.
std::vector<std::string_view> tokens_of(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && is_space(line[at])) ++at;
        std::size_t start = at;
        while (at < line.size() && !is_space(line[at])) ++at;
        if (at > start) tokens.push_back(line.substr(start, at - start));
    }
    return tokens;
}

bool is_special_float(std::string_view text) {
    std::string lower = ascii_lower(text);
    return lower == "inf" || lower == "infinity" || lower == "nan";
}

// digits [ "." digits ] [ ("e" | "E") [sign] digits ], with at least one
// digit before the exponent.
bool is_decimal_float(std::string_view text) {
    std::size_t at = 0, mantissa_digits = 0;
    while (at < text.size() && is_digit(text[at])) ++at, ++mantissa_digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && is_digit(text[at])) ++at, ++mantissa_digits;
    }
    // A lone "." or an exponent with no mantissa, as in "e5", is refused here.
    if (mantissa_digits == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        std::size_t exponent_start = at;
        while (at < text.size() && is_digit(text[at])) ++at;
        // "1e" and "1e+" have no exponent digits and are refused.
        if (at == exponent_start) return false;
    }
    // Any trailing character, as in "1.5x", fails.
    return at == text.size();
}

}  // namespace

std::optional<double> parse_float(std::string_view text) {
    std::string_view body = text;
    // Only one sign is stripped, so "+-1" fails the grammar. The sign itself stays in the text
    // handed to strtod.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    if (!is_special_float(body) && !is_decimal_float(body)) return std::nullopt;
    // The grammar is checked; strtod gives infinity on overflow and zero on underflow.
    std::string copy(text);
    // strtod needs a terminated string, and a string_view need not end in one.
    return std::strtod(copy.c_str(), nullptr);
}

std::optional<std::uint64_t> parse_hex_arg(std::string_view text) {
    while (text.starts_with("0x")) text.remove_prefix(2);
    return parse_digits<std::uint64_t>(without_plus(text), 16);
}

std::optional<NearLine> parse_near_line(std::string_view line) {
    std::vector<std::string_view> tokens = tokens_of(line);
    if (tokens.size() < 2) return std::nullopt;
    std::optional<std::uint64_t> address = parse_hex_arg(tokens[0]);
    std::optional<std::uint64_t> kind = parse_digits<std::uint64_t>(without_plus(tokens[1]), 10);
    // A kind above 4, or one that is not a number, drops the whole line: "1f 5" gives none.
    if (!address || !kind || *kind > 4) return std::nullopt;
    // extra is not read from the line, and tokens after the kind are never looked at.
    return NearLine{*address, static_cast<std::uint8_t>(*kind), 0};
}

std::optional<CandidateLine> parse_candidate_line(std::string_view line) {
    std::vector<std::string_view> tokens = tokens_of(line);
    if (tokens.empty()) return std::nullopt;
    std::optional<std::uint64_t> address = parse_hex_arg(tokens[0]);
    if (!address) return std::nullopt;
    CandidateLine candidate{*address, std::nullopt};
    // An unreadable second token leaves value empty instead of dropping the candidate: "1f abc"
    // gives address 0x1f with no value.
    if (tokens.size() >= 2) candidate.value = parse_float(tokens[1]);
    return candidate;
}

}  // namespace tarvo
