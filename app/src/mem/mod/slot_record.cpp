#include "mem/mod/slot_record.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "mem/mod/process_read.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvo {

static_assert(std::endian::native == std::endian::little, "game memory is read as little-endian words");

namespace {

bool is_race(std::uint32_t race) { return race - 1 < 4; }

// Everything of the record test but the team.
bool fields_plausible(std::uint32_t race, std::uint32_t race_choice, std::uint32_t slot_state,
                      std::uint32_t controller, std::uint32_t color) {
    if (!is_race(race)) return false;
    if (race_choice != kRandomRaceChoice && race_choice != race_choice_code(race)) return false;
    return slot_state < 16 && controller < 2 && color < 28;
}

bool is_player_team(std::uint32_t team) { return team < 24; }
bool is_observer_team(std::uint32_t team) { return team == kObserverTeam || team == 0xFFFFFFFFu; }

std::uint32_t word_at(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <bool (*TeamTest)(std::uint32_t)>
bool passes_at(const std::uint8_t* slot) {
    return TeamTest(word_at(slot - kSlotTeamBack)) &&
           fields_plausible(word_at(slot), word_at(slot - kSlotRaceChoiceBack), word_at(slot - kSlotStateBack),
                            word_at(slot - kSlotControllerBack), word_at(slot - kSlotColorBack));
}

#if defined(__SSE2__)
// All ones in each lane whose word at at + 4 i is a race (1 to 4) and whose
// word before it could be a race choice code (0x40 to 0x4F or 0x60 to 0x6F,
// which holds all of them): the two fields that reject almost every position.
__m128i race_and_choice_lanes(const std::uint8_t* at) {
    __m128i race = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i choice = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - kSlotRaceChoiceBack));
    // race - 1 is 0 to 3; choice with bits 0-3 and 5 cleared is 0x40.
    __m128i is_race = _mm_cmpeq_epi32(_mm_and_si128(_mm_sub_epi32(race, _mm_set1_epi32(1)), _mm_set1_epi32(~3)),
                                      _mm_setzero_si128());
    __m128i is_choice = _mm_cmpeq_epi32(_mm_and_si128(choice, _mm_set1_epi32(~0x2F)), _mm_set1_epi32(0x40));
    return _mm_and_si128(is_race, is_choice);
}

// Bit i is set when position at + 4 i passes that first test, for 16 positions.
unsigned race_and_choice_mask16(const std::uint8_t* at) {
    __m128i low = _mm_packs_epi32(race_and_choice_lanes(at), race_and_choice_lanes(at + 16));
    __m128i high = _mm_packs_epi32(race_and_choice_lanes(at + 32), race_and_choice_lanes(at + 48));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}
#endif

// The scan's test loop: every position p = 36, 40, ... with p + 4 within the
// bytes. The race word (with its choice code) rejects almost every position,
// so it is looked at first, sixteen positions at a time where the processor
// allows; the other fields are read only behind it.
template <bool (*TeamTest)(std::uint32_t)>
void scan_window(std::uint64_t window_address, std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& hits) {
    if (bytes.size() < 40) return;
    const std::uint8_t* data = bytes.data();
    std::size_t p = 36;
#if defined(__SSE2__)
    for (; p + 64 <= bytes.size(); p += 64) {
        unsigned mask = race_and_choice_mask16(data + p);
        while (mask != 0) {
            std::size_t at = p + 4 * static_cast<std::size_t>(std::countr_zero(mask));
            if (passes_at<TeamTest>(data + at)) hits.push_back(window_address + at);
            mask &= mask - 1;
        }
    }
#endif
    for (; p + 4 <= bytes.size(); p += 4) {
        if (!is_race(word_at(data + p))) continue;
        if (passes_at<TeamTest>(data + p)) hits.push_back(window_address + p);
    }
}

}  // namespace

std::uint32_t race_choice_code(std::uint32_t race) {
    switch (race) {
        case 1: return 0x41;
        case 2: return 0x42;
        case 3: return 0x48;
        case 4: return 0x44;
        default: return 0;
    }
}

bool is_plausible_slot(std::uint32_t race, std::uint32_t race_choice, std::uint32_t team, std::uint32_t slot_state,
                       std::uint32_t controller, std::uint32_t color) {
    return is_player_team(team) && fields_plausible(race, race_choice, slot_state, controller, color);
}

bool is_plausible_observer_slot(std::uint32_t race, std::uint32_t race_choice, std::uint32_t team,
                                std::uint32_t slot_state, std::uint32_t controller, std::uint32_t color) {
    return is_observer_team(team) && fields_plausible(race, race_choice, slot_state, controller, color);
}

std::optional<MemPlayer> decode_slot_record(std::uint64_t slot, std::span<const std::uint8_t, kSlotRecordBytes> bytes) {
    const std::uint8_t* race = bytes.data() + kSlotColorBack;
    if (!passes_at<is_player_team>(race)) return std::nullopt;
    MemPlayer player;
    player.race = word_at(race);
    player.color = word_at(race - kSlotColorBack);
    player.team = word_at(race - kSlotTeamBack);
    player.slot_state = word_at(race - kSlotStateBack);
    player.is_ai = word_at(race - kSlotControllerBack) == 1;
    player.picked_random = word_at(race - kSlotRaceChoiceBack) == kRandomRaceChoice;
    player.addr = slot;
    return player;
}

std::optional<MemPlayer> read_slot_record(const GameClient& client, std::uint64_t slot) {
    if (slot < kSlotColorBack) return std::nullopt;
    auto bytes = read_process_bytes(client, slot - kSlotColorBack, kSlotRecordBytes);
    if (!bytes) return std::nullopt;
    return decode_slot_record(slot, std::span<const std::uint8_t, kSlotRecordBytes>(bytes->data(), kSlotRecordBytes));
}

void scan_player_slots(std::uint64_t window_address, std::span<const std::uint8_t> bytes,
                       std::vector<std::uint64_t>& hits) {
    scan_window<is_player_team>(window_address, bytes, hits);
}

void scan_observer_slots(std::uint64_t window_address, std::span<const std::uint8_t> bytes,
                         std::vector<std::uint64_t>& hits) {
    scan_window<is_observer_team>(window_address, bytes, hits);
}

}  // namespace tarvo
