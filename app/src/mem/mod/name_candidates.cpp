/*
 * Finds where a slot's name pointer sits: it reads the words in a window before the slot address
 * and keeps each one that points at name-like text, either directly or through one more pointer.
 * NameTargets caches the name and pointer reads for one search and, given a ReadableAddresses,
 * skips words that point outside the readable regions without reading them. The candidates are
 * then followed by name_text_at, and the tagged-name helpers pick out texts that contain a '#'.
 */
#include "mem/mod/name_candidates.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

#include "common/utf8.h"
#include "mem/mod/process_read.h"

namespace tarvo {

namespace {

// The candidate words lie between these distances before the slot address.
constexpr std::uint64_t kNearestNameWord = 36;
constexpr std::uint64_t kFarthestNameWord = 2084;

bool is_letter_or_digit(char32_t c) {
    UChar32 cp = static_cast<UChar32>(c);
    // The alphabetic property covers letters of any script; decimal, letter and other numbers
    // count as digits.
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    switch (u_charType(cp)) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

std::optional<std::string> name_at(const GameClient& client, std::uint64_t address) {
    return read_process_cstring(client, address, kMaxNameBytes);
}

}  // namespace

bool is_name_like_text(std::string_view text) {
    // A '%' anywhere rejects the text before any code point is counted.
    if (text.find('%') != std::string_view::npos) return false;
    std::size_t characters = 0;
    bool has_letter_or_digit = false;
    std::size_t offset = 0;
    while (offset < text.size()) {
        // Code points are counted, not bytes: a two-byte UTF-8 letter counts once toward the 2 to
        // 24 limit.
        char32_t c = next_code_point(text, offset);
        ++characters;
        if (is_letter_or_digit(c)) has_letter_or_digit = true;
    }
    return characters >= 2 && characters <= 24 && has_letter_or_digit;
}

bool is_name_like(const GameClient& client, std::uint64_t address) {
    auto text = name_at(client, address);
    return text && is_name_like_text(*text);
}

namespace {

// Past this many remembered addresses a search starts to forget: memory that
// holds that many distinct pointers near records is not a game's.
constexpr std::size_t kMaxRememberedTargets = std::size_t{1} << 16;

// Returns the cached value or a freshly read one; once the map reaches the limit it is emptied
// first, so memory per search stays bounded at the cost of repeated reads.
template <class Map, class Read>
auto remembered(Map& map, std::uint64_t address, Read read) {
    if (auto found = map.find(address); found != map.end()) return found->second;
    if (map.size() >= kMaxRememberedTargets) map.clear();
    return map.emplace(address, read()).first->second;
}

}  // namespace

ReadableAddresses::ReadableAddresses(const GameClient& client) {
    for (const platform::RegionInfo& region : memory_of(client).regions()) {
        if (region.access != platform::RegionAccess::readable || region.size == 0) continue;
        ranges_.push_back({region.base, region.base + region.size});
    }
    // Ranges are sorted by base so contains() can binary-search; lowest_ and highest_end_ stay 0
    // when nothing is readable, which makes within_bounds false for every address.
    std::sort(ranges_.begin(), ranges_.end());
    if (!ranges_.empty()) lowest_ = ranges_.front().first;
    for (const auto& range : ranges_) highest_end_ = std::max(highest_end_, range.second);
}

bool ReadableAddresses::contains(std::uint64_t address) const {
    // Most words that look like pointers point below or above all memory.
    if (!within_bounds(address)) return false;
    // upper_bound finds the first range whose base is above the address; for ranges
    // [0x1000,0x2000) and [0x5000,0x6000), the address 0x1800 gives the second range, and its
    // predecessor holds 0x1800.
    auto after = std::upper_bound(ranges_.begin(), ranges_.end(), address,
                                  [](std::uint64_t a, const auto& range) { return a < range.first; });
    // Regions do not overlap: only the last one that starts at or before the address may hold it.
    return after != ranges_.begin() && address < std::prev(after)->second;
}

bool NameTargets::name_like(std::uint64_t address) {
    // Addresses outside the readable set count as not name-like, with no read and no cache entry.
    if (!may_read(address)) return false;
    return remembered(name_like_, address, [&] { return is_name_like(client_, address); });
}

std::optional<std::uint64_t> NameTargets::pointer(std::uint64_t address) {
    if (!may_read(address)) return std::nullopt;
    return remembered(pointer_, address, [&] { return read_process_pointer(client_, address); });
}

std::vector<NameCandidate> name_pointer_candidates(const GameClient& client, std::uint64_t slot) {
    NameTargets targets(client);
    return name_pointer_candidates(slot, targets);
}

NameWindow name_window(std::uint64_t slot) {
    if (slot < kFarthestNameWord) return {};
    // Rounding down keeps the words 8-aligned: slot 0x10000 gives base 0xF7D8 and size 0xFFDC -
    // 0xF7D8 = 2052 bytes, of which 256 whole words are scanned.
    const std::uint64_t base = (slot - kFarthestNameWord) & ~std::uint64_t{7};
    return {base, static_cast<std::size_t>(slot - kNearestNameWord - base)};
}

std::vector<NameCandidate> name_pointer_candidates(std::uint64_t slot, NameTargets& targets) {
    const NameWindow window = name_window(slot);
    if (window.size == 0) return {};
    // A partial read keeps what was readable; the loop below uses only whole words of it.
    auto bytes = read_process_bytes_partial(targets.client(), window.base, window.size);
    if (!bytes) return {};
    return name_pointer_candidates_in(slot, *bytes, targets);
}

std::vector<NameCandidate> name_pointer_candidates_in(std::uint64_t slot, std::span<const std::uint8_t> bytes,
                                                      NameTargets& targets) {
    const NameWindow window = name_window(slot);
    std::vector<NameCandidate> candidates;
    // Walks the words from the highest address down, so candidates come out nearest to the slot
    // first; the back offset is the distance from the word to the slot.
    for (std::size_t word = std::min(bytes.size(), window.size) / 8; word-- > 0;) {
        std::uint64_t value;
        std::memcpy(&value, bytes.data() + word * 8, sizeof value);
        if (auto candidate = name_candidate_of_word(slot - (window.base + word * 8), value, targets)) {
            candidates.push_back(*candidate);
        }
    }
    return candidates;
}

std::optional<NameCandidate> name_candidate_of_word(std::uint64_t back_offset, std::uint64_t value,
                                                    NameTargets& targets) {
    // Values that is_user_pointer rejects are dropped before any cache lookup or read.
    if (!is_user_pointer(value)) return std::nullopt;
    // A direct hit wins; only otherwise is the value followed once more, as a pointer to the text.
    if (targets.name_like(value)) return NameCandidate{back_offset, false};
    if (auto target = targets.pointer(value); target && targets.name_like(*target)) {
        return NameCandidate{back_offset, true};
    }
    return std::nullopt;
}

std::optional<std::string> name_text_at(const GameClient& client, std::uint64_t slot, std::uint64_t back_offset,
                                        bool indirect) {
    // Keeps the subtraction from wrapping below zero.
    if (slot < back_offset) return std::nullopt;
    auto pointer = read_process_pointer(client, slot - back_offset);
    if (pointer && indirect) pointer = read_process_pointer(client, *pointer);
    if (!pointer) return std::nullopt;
    return name_at(client, *pointer);
}

std::optional<std::string> first_tagged_name(const GameClient& client, std::uint64_t slot,
                                             const std::vector<NameCandidate>& candidates) {
    for (const NameCandidate& candidate : candidates) {
        auto text = name_text_at(client, slot, candidate.back_offset, candidate.indirect);
        if (text && text->find('#') != std::string::npos) return text;
    }
    return std::nullopt;
}

bool any_tagged_name(const GameClient& client, std::uint64_t slot, const std::vector<NameCandidate>& candidates) {
    return first_tagged_name(client, slot, candidates).has_value();
}

std::optional<std::string> observer_slot_tag(const GameClient& client, std::uint64_t observer_slot) {
    return first_tagged_name(client, observer_slot, name_pointer_candidates(client, observer_slot));
}

std::optional<std::string> label_string_at_back_offset(const GameClient& client, std::uint64_t slot,
                                                       std::uint64_t back_offset, bool indirect) {
    auto text = name_text_at(client, slot, back_offset, indirect);
    if (!text) return std::nullopt;
    return fmt::format("-0x{:x} {}", back_offset, *text);
}

}  // namespace tarvo
