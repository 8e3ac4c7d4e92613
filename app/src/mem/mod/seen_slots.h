// What a slot scan keeps of each hit from the window it found the hit in, so
// that the resolution of the hits need not read it again: the record's colour
// and slot state, the user pointers among the words the grouping compares,
// and the words before the slot that may lead to its name. Words are kept
// only when all of them lay in the window and while the search's budget
// lasts; the resolution reads the others as it would without the scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mem/mod/name_candidates.h"

namespace tarvo {

struct SeenSlot {
    std::uint64_t slot = 0;
    std::uint32_t first_word = 0;  // in SeenSlots::word_lists[word_list]: the group words, then the name words
    std::uint16_t name_word_count = 0;
    std::uint8_t group_word_count = 0;
    std::uint8_t word_list = 0;
    std::int8_t color = -1;  // -1 when the record does not pass the test
    bool occupied = false;   // a slot state other than 0
    bool group_words_seen = false;
    bool name_words_seen = false;
};

// A kept word: its index (the group offset's, or the word's in the name
// window) above the 48 bits of a user pointer.
inline std::uint64_t seen_word(std::size_t index, std::uint64_t value) { return std::uint64_t{index} << 48 | value; }
inline std::size_t seen_word_index(std::uint64_t word) { return static_cast<std::size_t>(word >> 48); }
inline std::uint64_t seen_word_value(std::uint64_t word) { return word & ((std::uint64_t{1} << 48) - 1); }

// The most words one search keeps: 64 MiB of them.
inline constexpr std::size_t kMaxSeenWords = std::size_t{1} << 23;

struct SeenSlots {
    std::vector<SeenSlot> slots;
    std::vector<std::vector<std::uint64_t>> word_lists;  // one per scan worker

    // The user pointers at the group offsets, as seen_word(offset index, value), by offset.
    std::span<const std::uint64_t> group_words(const SeenSlot& seen) const {
        return std::span(word_lists[seen.word_list]).subspan(seen.first_word, seen.group_word_count);
    }
    // The words of the name window that may point into readable memory, as
    // seen_word(word index, value), nearest to the slot first.
    std::span<const std::uint64_t> name_words(const SeenSlot& seen) const {
        return std::span(word_lists[seen.word_list])
            .subspan(seen.first_word + seen.group_word_count, seen.name_word_count);
    }
    // The entry of a slot when the slots are ascending, else null.
    const SeenSlot* find(std::uint64_t slot) const;
    std::vector<std::uint64_t> addresses() const;
};

// Appends to `slots` what the window [window_address, + bytes.size()) holds
// of the hit at `slot` (whose record lies in it), its words to `words` while
// they stay within `word_budget`. Name words pointing outside `readable` lead
// nowhere and are not kept.
void keep_seen_slot(std::uint64_t window_address, std::span<const std::uint8_t> bytes, std::uint64_t slot,
                    const ReadableAddresses& readable, std::size_t word_budget, std::vector<SeenSlot>& slots,
                    std::vector<std::uint64_t>& words);

// The name pointer candidates of a slot from the name words the scan kept of
// it, as name_pointer_candidates_in finds them in its window.
std::vector<NameCandidate> seen_name_pointer_candidates(const SeenSlots& seen, const SeenSlot& entry,
                                                        NameTargets& targets);

// Sorts the slots ascending and keeps one entry per slot: the one that kept
// the most of it.
void sort_seen_slots(SeenSlots& seen);

}  // namespace tarvo
