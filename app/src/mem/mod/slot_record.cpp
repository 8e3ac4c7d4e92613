#include "mem/mod/slot_record.h"

#include <bit>
#include <cstring>

#include "mem/mod/process_read.h"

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

// The scan's test loop. The race word rejects almost every position, so it is
// looked at first and alone; the other fields are read only behind it.
template <bool (*TeamTest)(std::uint32_t)>
void scan_window(std::uint64_t window_address, std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& hits) {
    if (bytes.size() < 40) return;
    const std::uint8_t* data = bytes.data();
    for (std::size_t p = 36; p + 4 <= bytes.size(); p += 4) {
        std::uint32_t race = word_at(data + p);
        if (!is_race(race)) continue;
        const std::uint8_t* slot = data + p;
        if (!TeamTest(word_at(slot - kSlotTeamBack))) continue;
        if (fields_plausible(race, word_at(slot - kSlotRaceChoiceBack), word_at(slot - kSlotStateBack),
                             word_at(slot - kSlotControllerBack), word_at(slot - kSlotColorBack))) {
            hits.push_back(window_address + p);
        }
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

std::optional<MemPlayer> read_slot_record(const GameClient& client, std::uint64_t slot) {
    if (slot < kSlotColorBack) return std::nullopt;
    auto race = read_process_u32(client, slot);
    auto race_choice = read_process_u32(client, slot - kSlotRaceChoiceBack);
    auto team = read_process_u32(client, slot - kSlotTeamBack);
    auto slot_state = read_process_u32(client, slot - kSlotStateBack);
    auto controller = read_process_u32(client, slot - kSlotControllerBack);
    auto color = read_process_u32(client, slot - kSlotColorBack);
    if (!race || !race_choice || !team || !slot_state || !controller || !color) return std::nullopt;
    if (!is_plausible_slot(*race, *race_choice, *team, *slot_state, *controller, *color)) return std::nullopt;
    MemPlayer player;
    player.race = *race;
    player.color = *color;
    player.team = *team;
    player.slot_state = *slot_state;
    player.is_ai = *controller == 1;
    player.picked_random = *race_choice == kRandomRaceChoice;
    player.addr = slot;
    return player;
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
