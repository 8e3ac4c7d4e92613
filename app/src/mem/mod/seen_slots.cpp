/*
 * Records, during a slot scan, what a window shows of each hit, so that later resolution need not
 * read memory again. keep_seen_slot appends one SeenSlot per hit and packs its kept words into the
 * worker's word vector, with first_word and the two counts marking the group words and then the
 * name words. Once scanning ends, sort_seen_slots orders the entries and removes duplicates, and
 * find depends on that ordering for its binary search. seen_name_pointer_candidates turns a slot's
 * kept name words back into name pointer candidates.
 */
#include "mem/mod/seen_slots.h"

#include <algorithm>
#include <cstring>

#include "mem/mod/process_read.h"
#include "mem/mod/slot_groups.h"
#include "mem/mod/slot_record.h"

namespace tarvo {

namespace {

// Counts the 8-byte words from the first to the last group offset inclusive: offsets 0x10 and 0x40
// would give 0x30 / 8 + 1 = 7.
constexpr std::size_t kGroupWords = (kLastGroupOffset - kFirstGroupOffset) / 8 + 1;
// What one hit may add: every group word and every word of its name window
// (which holds at most 2,055 bytes).
constexpr std::size_t kMostWordsOfOneSlot = kGroupWords + 2055 / 8;

// memcpy reads an 8-byte word at any alignment, in host byte order.
std::uint64_t word_at(const std::uint8_t* at) {
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Counts how many of the two word groups an entry kept (0 to 2); sort_seen_slots prefers the
// higher count.
int seen_completeness(const SeenSlot& seen) { return int{seen.group_words_seen} + int{seen.name_words_seen}; }

}  // namespace

// Binary search on the slot address, valid only after sort_seen_slots has run.
const SeenSlot* SeenSlots::find(std::uint64_t slot) const {
    auto at = std::lower_bound(slots.begin(), slots.end(), slot,
                               [](const SeenSlot& seen, std::uint64_t address) { return seen.slot < address; });
    return at != slots.end() && at->slot == slot ? &*at : nullptr;
}

std::vector<std::uint64_t> SeenSlots::addresses() const {
    std::vector<std::uint64_t> all(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) all[i] = slots[i].slot;
    return all;
}

// The record slice starts kSlotColorBack bytes before slot, so the whole record must lie inside
// bytes for subspan and first to stay in bounds.
void keep_seen_slot(std::uint64_t window_address, std::span<const std::uint8_t> bytes, std::uint64_t slot,
                    const ReadableAddresses& readable, std::size_t word_budget, std::vector<SeenSlot>& slots,
                    std::vector<std::uint64_t>& words) {
    const std::uint64_t window_end = window_address + bytes.size();
    SeenSlot entry;
    entry.slot = slot;
    entry.first_word = static_cast<std::uint32_t>(words.size());
    auto record = bytes.subspan(slot - kSlotColorBack - window_address).first<kSlotRecordBytes>();
    if (auto player = decode_slot_record(slot, record)) {
        entry.color = static_cast<std::int8_t>(player->color);
        entry.occupied = player->slot_state != 0;
    }
    // The budget check uses the worst case for one slot, so words never grows past word_budget.
    // When the budget is short, no words are kept, both seen flags stay false and resolution reads
    // memory instead.
    if (words.size() + kMostWordsOfOneSlot <= word_budget) {
        // Every word is written and only the kept ones are counted: most words
        // of memory are not pointers, and a branch per word would mispredict.
        std::uint64_t kept[kMostWordsOfOneSlot];
        std::size_t count = 0;
        const std::uint64_t group_start = slot + kFirstGroupOffset;
        // Group words are kept only when every one of them lies in the window, and
        // group_word_count fits its uint8_t only while kGroupWords stays below 256.
        if (group_start + kGroupWords * 8 <= window_end) {
            entry.group_words_seen = true;
            const std::uint8_t* at = bytes.data() + (group_start - window_address);
            for (std::size_t o = 0; o < kGroupWords; ++o) {
                const std::uint64_t value = word_at(at + o * 8);
                kept[count] = seen_word(o, value);
                // A non-pointer does not advance count, so the next word overwrites it.
                count += is_user_pointer(value);
            }
            entry.group_word_count = static_cast<std::uint8_t>(count);
        }
        const NameWindow name = name_window(slot);
        if (name.size > 0 && name.base >= window_address && name.base + name.size <= window_end) {
            entry.name_words_seen = true;
            const std::uint8_t* at = bytes.data() + (name.base - window_address);
            const std::size_t first_name = count;
            // Walks from the highest word index down, and a trailing partial word (size not a
            // multiple of 8) is never read.
            for (std::size_t word = name.size / 8; word-- > 0;) {
                const std::uint64_t value = word_at(at + word * 8);
                kept[count] = seen_word(word, value);
                // Bitwise & evaluates both tests with no branch, and a word is counted only when
                // it passes both.
                count += is_user_pointer(value) & readable.within_bounds(value);
            }
            // The few words within the bounds are looked up in the regions.
            std::size_t in_regions = first_name;
            // Compacts in place and keeps the relative order, so the name words stay nearest to
            // the slot first.
            for (std::size_t k = first_name; k < count; ++k) {
                if (readable.contains(seen_word_value(kept[k]))) kept[in_regions++] = kept[k];
            }
            count = in_regions;
            entry.name_word_count = static_cast<std::uint16_t>(count - first_name);
        }
        words.insert(words.end(), kept, kept + count);
    }
    slots.push_back(entry);
}

std::vector<NameCandidate> seen_name_pointer_candidates(const SeenSlots& seen, const SeenSlot& entry,
                                                        NameTargets& targets) {
    const NameWindow window = name_window(entry.slot);
    std::vector<NameCandidate> candidates;
    for (std::uint64_t word : seen.name_words(entry)) {
        // A word lies at base + 8 x index, and back_offset is its distance back to the slot: a
        // word 16 bytes before the slot has back_offset 16.
        const std::uint64_t back_offset = entry.slot - (window.base + seen_word_index(word) * 8);
        if (auto candidate = name_candidate_of_word(back_offset, seen_word_value(word), targets)) {
            candidates.push_back(*candidate);
        }
    }
    return candidates;
}

void sort_seen_slots(SeenSlots& seen) {
    // Among entries for the same slot, the more complete one sorts first, and std::unique keeps
    // the first of each run. Among equally complete duplicates the survivor is unspecified, since
    // std::sort is not stable.
    std::sort(seen.slots.begin(), seen.slots.end(), [](const SeenSlot& a, const SeenSlot& b) {
        if (a.slot != b.slot) return a.slot < b.slot;
        return seen_completeness(a) > seen_completeness(b);
    });
    auto end = std::unique(seen.slots.begin(), seen.slots.end(),
                           [](const SeenSlot& a, const SeenSlot& b) { return a.slot == b.slot; });
    seen.slots.erase(end, seen.slots.end());
}

}  // namespace tarvo
