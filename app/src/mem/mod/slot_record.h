// The game's player slot record and the tests that recognise it. All fields
// are little-endian u32 values before the slot address A, which is the address
// of the race field (a multiple of 4):
//   A - 32 colour        0 to 27
//   A - 28 controller    0 or 1 (1: a computer player)
//   A - 16 slot state    0 to 15
//   A - 12 team          0 to 23 (an observer slot holds 24 or 0xFFFFFFFF)
//   A -  4 race choice   0x60 (random) or the race's own code
//   A      race          1 to 4
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/mod/mem_player.h"

namespace tarvo {

// How far each field lies before the race field.
inline constexpr std::uint64_t kSlotColorBack = 32;
inline constexpr std::uint64_t kSlotControllerBack = 28;
inline constexpr std::uint64_t kSlotStateBack = 16;
inline constexpr std::uint64_t kSlotTeamBack = 12;
inline constexpr std::uint64_t kSlotRaceChoiceBack = 4;

// The race choice code of a race picked at random.
inline constexpr std::uint32_t kRandomRaceChoice = 0x60;
// The team number of an observer slot, besides 0xFFFFFFFF.
inline constexpr std::uint32_t kObserverTeam = 24;

// The race choice code that belongs to race 1 to 4 (0 for any other race).
std::uint32_t race_choice_code(std::uint32_t race);

// The player record test.
bool is_plausible_slot(std::uint32_t race, std::uint32_t race_choice, std::uint32_t team, std::uint32_t slot_state,
                       std::uint32_t controller, std::uint32_t color);
// The same test for an observer slot: its team is 24 or 0xFFFFFFFF.
bool is_plausible_observer_slot(std::uint32_t race, std::uint32_t race_choice, std::uint32_t team,
                                std::uint32_t slot_state, std::uint32_t controller, std::uint32_t color);

// The record at slot address A (A must be at least 32) when every field reads
// and passes the player record test; the name is left empty.
std::optional<MemPlayer> read_slot_record(const GameClient& client, std::uint64_t slot);

// The bytes of a record, from A - 32 to A + 4: they hold every field, so one
// read of them reads the record (a page that ends inside them holds a field
// either way).
inline constexpr std::size_t kSlotRecordBytes = kSlotColorBack + 4;
// The record in those bytes when it passes the player record test.
std::optional<MemPlayer> decode_slot_record(std::uint64_t slot, std::span<const std::uint8_t, kSlotRecordBytes> bytes);

// The slot records in one scan window: appends window_address + p for every
// position p = 36, 40, ... (p + 4 within the bytes) whose record passes the
// player record test. Windows of fewer than 40 bytes are not tested.
void scan_player_slots(std::uint64_t window_address, std::span<const std::uint8_t> bytes,
                       std::vector<std::uint64_t>& hits);
// The same for observer slot records.
void scan_observer_slots(std::uint64_t window_address, std::span<const std::uint8_t> bytes,
                         std::vector<std::uint64_t>& hits);

}  // namespace tarvo
