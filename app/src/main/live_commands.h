// The reports of the live-game commands; the commands themselves are declared
// with the others in main/commands.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mem/mod/game_snapshot.h"
#include "mem/mod/observer_shm.h"
#include "mem/units/army.h"
#include "platform/wait_clock.h"

namespace tarvo {

// The "--shm" report of one read of the observer shared memory: the in-game
// flag and player count, then one line per used slot.
std::string observer_shm_report(const ShmSnapshot& snapshot);

// The "--watchcheck" text of one player's army: the counters ("?" when not
// read), the unit total, the upgrades and the heroes; for no army, the text
// saying it is hidden.
std::string watchcheck_army_text(const std::optional<PlayerArmy>& army);

// One "--watchcheck" player line, line end included.
std::string watchcheck_player_line(const std::string& name, std::uint32_t colour, bool is_ai,
                                   const std::optional<PlayerArmy>& army);

// How long "--watchcheck" polls for an army with an APM value, and the pause
// between its polls.
inline constexpr std::chrono::seconds kWatchcheckDeadline{75};
inline constexpr std::chrono::milliseconds kWatchcheckPause{700};

// What "--watchcheck" reads of the game; the command wires them to one
// memory reader and the game's shared memory, tests to scripted answers.
struct WatchcheckSources {
    std::function<GameSnapshot()> poll;
    std::function<std::optional<std::string>()> observer_tag;
    std::function<ShmSnapshot()> read_shm;
};

// Polls until a poll after the first shows an APM value or the deadline has
// passed, then reads the observer tag and the shared memory once and reports
// the observing flag, the realm and one line per shown player.
std::string watchcheck_report(const std::string& battle_tag, const WatchcheckSources& sources, WaitClock& clock);

}  // namespace tarvo
