#include "mem/mod/slot_groups.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <span>
#include <unordered_set>
#include <utility>

#include "mem/mod/batch_read.h"
#include "mem/mod/parallel_indices.h"
#include "mem/mod/process_read.h"
#include "mem/mod/seen_slots.h"
#include "mem/mod/slot_record.h"

namespace tarvo {

namespace {

constexpr std::size_t kGroupOffsets = (kLastGroupOffset - kFirstGroupOffset) / 8 + 1;  // 63
constexpr unsigned kIndexBits = 17;
static_assert(kMaxGroupedHits == std::size_t{1} << kIndexBits);
static_assert(kMaxUserPointer >> (64 - kIndexBits) == 0);

constexpr std::size_t kWordsStart = kSlotColorBack + kFirstGroupOffset;

// The hits with what grouping needs of each: its colour when its record reads
// (as read_slot_record reads it), whether its slot state is not 0, and its
// valid pointers at the group offsets. These are laid out offset by offset,
// as (pointer << kIndexBits | hit index) words ready to sort. When at least
// two hits are occupied, the others take no part: their pointers are left out.
class WorkingSlots {
public:
    // `seen`, when given, holds the hits in the same order.
    WorkingSlots(const GameClient& client, std::span<const std::uint64_t> hits, const SeenSlots* seen)
        : slots_(hits.begin(), hits.end()),
          colors_(hits.size(), -1),
          occupied_(hits.size(), 0),
          words_of_(hits.size()),
          read_words_((hits.size() + kBlock - 1) / kBlock) {
        // A block of the hits whose words the scan did not keep is one batched read.
        for_each_index_in_parallel(read_words_.size(), [&](std::size_t block, std::size_t) {
            std::vector<std::size_t> unread;
            for (std::size_t i = block * kBlock; i < std::min(hits.size(), (block + 1) * kBlock); ++i) {
                if (seen && seen->slots[i].group_words_seen) {
                    const SeenSlot& entry = seen->slots[i];
                    colors_[i] = entry.color;
                    occupied_[i] = entry.occupied;
                    words_of_[i] = seen->group_words(entry);
                } else {
                    unread.push_back(i);
                }
            }
            read_hits(client, unread, read_words_[block]);
        });
        lay_out_by_offset();
    }

    std::size_t size() const { return slots_.size(); }
    std::uint64_t slot(std::size_t i) const { return slots_[i]; }
    // The colour of a slot whose record read (below 28), else -1.
    int color(std::size_t i) const { return colors_[i]; }
    // The pointer words at one offset, in no order; the caller may sort them.
    std::span<std::uint64_t> pointers_at(std::size_t offset_index) {
        return std::span(by_offset_).subspan(offset_start_[offset_index],
                                             offset_start_[offset_index + 1] - offset_start_[offset_index]);
    }

private:
    static constexpr std::size_t kBlock = 256;

    // One read of [A - 32, A + 512) per hit where it can: the record and the
    // words after it. A read that stops before A + 8 is followed by one of the
    // words alone. The valid pointers go to `words` as seen_word(offset index, value).
    void read_hits(const GameClient& client, std::span<const std::size_t> indices, std::vector<std::uint64_t>& words) {
        if (indices.empty()) return;
        ReadBatch batch;
        std::vector<std::size_t> request_of(indices.size(), SIZE_MAX);
        for (std::size_t k = 0; k < indices.size(); ++k) {
            const std::uint64_t slot = slots_[indices[k]];
            if (slot >= kSlotColorBack) request_of[k] = batch.add(slot - kSlotColorBack, kWordsStart + kLastGroupOffset);
        }
        batch.read(memory_of(client));
        std::vector<std::size_t> first_word(indices.size() + 1);
        for (std::size_t k = 0; k < indices.size(); ++k) {
            const std::size_t i = indices[k];
            first_word[k] = words.size();
            std::span<const std::uint8_t> bytes;
            if (request_of[k] != SIZE_MAX) bytes = batch.bytes(request_of[k]);
            if (bytes.size() >= kSlotRecordBytes) {
                if (auto record = decode_slot_record(slots_[i], bytes.first<kSlotRecordBytes>())) {
                    colors_[i] = static_cast<int>(record->color);
                    occupied_[i] = record->slot_state != 0;
                }
            }
            if (bytes.size() > kWordsStart) {
                take_pointers(bytes.subspan(kWordsStart), words);
            } else if (auto alone = read_process_bytes_partial(client, slots_[i] + kFirstGroupOffset, kLastGroupOffset)) {
                take_pointers(*alone, words);
            }
        }
        first_word[indices.size()] = words.size();
        // Spans only now: `words` no longer moves.
        for (std::size_t k = 0; k < indices.size(); ++k) {
            words_of_[indices[k]] = std::span(words).subspan(first_word[k], first_word[k + 1] - first_word[k]);
        }
    }

    static void take_pointers(std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& words) {
        for (std::size_t o = 0; o < kGroupOffsets && (o + 1) * 8 <= bytes.size(); ++o) {
            std::uint64_t value;
            std::memcpy(&value, bytes.data() + o * 8, sizeof value);
            if (is_user_pointer(value)) words.push_back(seen_word(o, value));
        }
    }

    // A counting sort of every taking part hit's pointers by offset, on the
    // workers: each chunk of hits counts its words per offset, then writes
    // them to its own places.
    void lay_out_by_offset() {
        const auto occupied = static_cast<std::size_t>(std::count(occupied_.begin(), occupied_.end(), 1));
        auto takes_part = [&](std::size_t i) { return occupied < 2 || occupied_[i] != 0; };
        const std::size_t chunks = parallel_workers_for(read_words_.size());
        const std::size_t per_chunk = (size() + chunks - 1) / chunks;
        std::vector<std::array<std::size_t, kGroupOffsets>> counts(chunks);
        for_each_index_in_parallel(chunks, [&](std::size_t c, std::size_t) {
            counts[c].fill(0);
            for (std::size_t i = c * per_chunk; i < std::min(size(), (c + 1) * per_chunk); ++i) {
                if (!takes_part(i)) continue;
                for (std::uint64_t word : words_of_[i]) ++counts[c][seen_word_index(word)];
            }
        });
        offset_start_.assign(kGroupOffsets + 1, 0);
        std::vector<std::array<std::size_t, kGroupOffsets>> next(chunks);
        std::size_t total = 0;
        for (std::size_t o = 0; o < kGroupOffsets; ++o) {
            offset_start_[o] = total;
            for (std::size_t c = 0; c < chunks; ++c) {
                next[c][o] = total;
                total += counts[c][o];
            }
        }
        offset_start_[kGroupOffsets] = total;
        by_offset_ = std::vector<std::uint64_t>(total);
        for_each_index_in_parallel(chunks, [&](std::size_t c, std::size_t) {
            for (std::size_t i = c * per_chunk; i < std::min(size(), (c + 1) * per_chunk); ++i) {
                if (!takes_part(i)) continue;
                for (std::uint64_t word : words_of_[i]) {
                    by_offset_[next[c][seen_word_index(word)]++] = seen_word_value(word) << kIndexBits | i;
                }
            }
        });
    }

    std::vector<std::uint64_t> slots_;
    std::vector<int> colors_;
    std::vector<std::uint8_t> occupied_;
    std::vector<std::span<const std::uint64_t>> words_of_;  // seen_word(offset index, value)
    std::vector<std::vector<std::uint64_t>> read_words_;    // the words read, per block
    std::vector<std::size_t> offset_start_;
    std::vector<std::uint64_t> by_offset_;
};

// Every member's record read, and no two share a colour.
bool is_valid_group(const WorkingSlots& slots, std::span<const std::size_t> members) {
    std::uint32_t colors = 0;
    for (std::size_t member : members) {
        int color = slots.color(member);
        if (color < 0 || (colors >> color & 1)) return false;
        colors |= std::uint32_t{1} << color;
    }
    return true;
}

struct GroupHash {
    std::size_t operator()(const SlotGroup& group) const {
        std::size_t hash = group.size();
        for (std::uint64_t slot : group) hash = hash * 0x9E3779B97F4A7C15ull ^ std::hash<std::uint64_t>{}(slot);
        return hash;
    }
};

// Sorts pointer words by their pointer bits; words of one pointer keep their
// order. A least significant digit radix sort, four passes of 12 bits, is
// several times faster than a comparison sort on the many words of hostile
// memory; a few words are sorted the plain way.
void sort_by_pointer(std::span<std::uint64_t> words, std::vector<std::uint64_t>& scratch) {
    constexpr unsigned kDigitBits = 12;
    constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
    static_assert(kIndexBits + 4 * kDigitBits >= 64);
    if (words.size() < kDigits) {
        std::sort(words.begin(), words.end());
        return;
    }
    scratch.resize(words.size());
    std::span<std::uint64_t> from = words;
    std::span<std::uint64_t> to = scratch;
    std::vector<std::size_t> next(kDigits);
    for (unsigned shift = kIndexBits; shift < 64; shift += kDigitBits) {
        std::fill(next.begin(), next.end(), 0);
        for (std::uint64_t word : from) ++next[word >> shift & (kDigits - 1)];
        std::size_t total = 0;
        for (std::size_t& start : next) total += std::exchange(start, total);
        for (std::uint64_t word : from) to[next[word >> shift & (kDigits - 1)]++] = word;
        std::swap(from, to);
    }
    // An even number of passes ends in `words`.
    static_assert((64 - kIndexBits + kDigitBits - 1) / kDigitBits % 2 == 0);
}

// The groups at one offset, by ascending pointer value: the pointer words
// sorted once, then each run of equal pointers.
std::vector<SlotGroup> groups_at_offset(WorkingSlots& slots, std::size_t offset_index,
                                        std::vector<std::uint64_t>& scratch) {
    std::span<std::uint64_t> pointers = slots.pointers_at(offset_index);
    sort_by_pointer(pointers, scratch);
    std::vector<SlotGroup> groups;
    std::vector<std::size_t> members;
    for (std::size_t run = 0; run < pointers.size();) {
        std::size_t end = run;
        while (end < pointers.size() && pointers[end] >> kIndexBits == pointers[run] >> kIndexBits) ++end;
        if (end - run >= 2 && end - run <= kMaxGroupSlots) {
            members.clear();
            for (std::size_t k = run; k < end; ++k) members.push_back(pointers[k] & (kMaxGroupedHits - 1));
            if (is_valid_group(slots, members)) {
                SlotGroup group;
                for (std::size_t member : members) group.push_back(slots.slot(member));
                std::sort(group.begin(), group.end());
                groups.push_back(std::move(group));
            }
        }
        run = end;
    }
    return groups;
}

std::vector<SlotGroup> groups_of(WorkingSlots&& slots) {
    std::vector<std::vector<SlotGroup>> by_offset(kGroupOffsets);
    std::vector<std::vector<std::uint64_t>> scratch(parallel_workers_for(kGroupOffsets));
    for_each_index_in_parallel(kGroupOffsets, [&](std::size_t o, std::size_t worker) {
        by_offset[o] = groups_at_offset(slots, o, scratch[worker]);
    });
    std::vector<SlotGroup> groups;
    std::unordered_set<SlotGroup, GroupHash> seen;
    for (std::vector<SlotGroup>& offset_groups : by_offset) {
        for (SlotGroup& group : offset_groups) {
            if (seen.insert(group).second) groups.push_back(std::move(group));
        }
    }
    return groups;
}

}  // namespace

std::vector<SlotGroup> find_slot_groups(const GameClient& client, const std::vector<std::uint64_t>& hits) {
    return groups_of(WorkingSlots(client, std::span(hits).first(std::min(hits.size(), kMaxGroupedHits)), nullptr));
}

std::vector<SlotGroup> find_slot_groups(const GameClient& client, const SeenSlots& seen) {
    std::vector<std::uint64_t> hits = seen.addresses();
    hits.resize(std::min(hits.size(), kMaxGroupedHits));
    return groups_of(WorkingSlots(client, hits, &seen));
}

}  // namespace tarvo
