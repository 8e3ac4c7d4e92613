/*
 * Builds and prints the texts of the "--shm" and "--watchcheck" commands. observer_shm_report
 * formats one shared-memory read. watchcheck_report polls the game through WatchcheckSources until
 * an APM value appears or the deadline passes. It then fills a LiveState of its own with the last
 * snapshot, the observer tag and one shared-memory read, and asks the live queries for the
 * observing flag, the realm and the player rows. Small helpers turn armies, heroes and code counts
 * into one-line texts. run_watchcheck wires the sources to one GameReader and the system clock.
 */
#include "main/live_commands.h"

#include "common/standard_streams.h"
#include "common/text.h"
#include "games/history_records.h"
#include "main/commands.h"
#include "mem/mod/game_reader.h"
#include "mem/watch/live_queries.h"
#include "state/live_state.h"

namespace tarvo {

std::string observer_shm_report(const ShmSnapshot& snapshot) {
    std::string out = "in_game: " + std::string(snapshot.in_game ? "true" : "false") +
                      "  active_players: " + std::to_string(snapshot.active_players) + "\n";
    for (const ShmSlot& slot : snapshot.slots) {
        // Slot names come from game memory, so terminal_text keeps them from steering the
        // terminal. They are padded to 24 columns.
        out += "  " + align_left(terminal_text(slot.name), 24) + " race=" + std::to_string(slot.race) +
               " slot_state=" + std::to_string(slot.slot_state) + "\n";
    }
    return out;
}

void print_observer_shm() { write_stdout(observer_shm_report(read_observer_shm())); }

namespace {

// An unread value shows as "?": a hero whose level was not read prints "lvl?".
template <class Number>
std::string number_or_unknown(const std::optional<Number>& value) {
    return value ? std::to_string(*value) : "?";
}

// Joins entries as "code:count" with single spaces, so {a,5},{b,2} gives "a:5 b:2". An empty list
// gives an empty text, which prints as "[]" in its callers.
std::string code_levels(const std::vector<CodeCount>& entries) {
    std::string out;
    for (const CodeCount& entry : entries) {
        if (!out.empty()) out += ' ';
        out += entry.code + ":" + std::to_string(entry.count);
    }
    return out;
}

std::string hero_text(const ArmyHero& hero) {
    std::string items;
    for (const HeroItem& item : hero.items) {
        if (!items.empty()) items += ' ';
        items += item.code + ":" + std::to_string(item.charges);
    }
    return hero.code + " lvl" + number_or_unknown(hero.level) + " xp" + number_or_unknown(hero.experience) +
           " skills[" + code_levels(hero.skills) + "] items[" + items + "]";
}

}  // namespace

std::string watchcheck_army_text(const std::optional<PlayerArmy>& army) {
    // An army that is not there means the reader hid it, not that the player has nothing.
    if (!army) return "hidden (you are playing and this is not your slot)";
    // The unit counts are summed in 64 bits, so the total does not wrap even with many large
    // counts.
    std::uint64_t units = 0;
    for (const CodeCount& unit : army->units) units += unit.count;
    std::string heroes;
    for (const ArmyHero& hero : army->heroes) {
        if (!heroes.empty()) heroes += "; ";
        heroes += hero_text(hero);
    }
    return "apm=" + number_or_unknown(army->apm) + " gold=" + number_or_unknown(army->gold) +
           " lumber=" + number_or_unknown(army->lumber) + " food=" + number_or_unknown(army->food_used) + "/" +
           number_or_unknown(army->food_cap) + " workers=" + std::to_string(army->workers) +
           " units=" + std::to_string(units) + " upgrades=[" + code_levels(army->upgrades) + "] heroes=[" + heroes +
           "]";
}

std::string watchcheck_player_line(const std::string& name, std::uint32_t colour, bool is_ai,
                                   const std::optional<PlayerArmy>& army) {
    return "  " + align_left(terminal_text(name), 22) + " colour=" + align_left(std::to_string(colour), 2) +
           " ai=" + align_left(is_ai ? "true" : "false", 5) + " " + watchcheck_army_text(army) + "\n";
}

namespace {

// Any player's APM counts, not only the user's; one army with a value is enough to stop polling.
bool any_army_has_apm(const GameSnapshot& snapshot) {
    for (const PlayerArmy& army : snapshot.armies) {
        if (army.apm) return true;
    }
    return false;
}

}  // namespace

std::string watchcheck_report(const std::string& battle_tag, const WatchcheckSources& sources, WaitClock& clock) {
    GameSnapshot snapshot = sources.poll();
    // The deadline runs from after the first poll. Since that poll is never tested, the loop
    // always polls at least once more before reporting.
    const MonotonicTime deadline = clock.now() + kWatchcheckDeadline;
    // The first poll is never tested: the army reader confirms its APM source
    // only by watching it change between reads.
    while (clock.now() < deadline) {
        // The pause comes before each poll. With polls that take no time, 75 s at 700 ms allows
        // about 108 polls after the first.
        clock.sleep_for(kWatchcheckPause);
        snapshot = sources.poll();
        if (any_army_has_apm(snapshot)) break;
    }

    // A LiveState local to this report, filled from these reads, so the same live queries can
    // answer from them.
    LiveState state;
    state.observer_tag = sources.observer_tag();
    state.shm_snapshot = sources.read_shm();
    state.game_snapshot = std::move(snapshot);
    state.battle_tag = battle_tag;

    std::string out = "observing : " + std::string(is_user_observing(state) ? "true" : "false") + "\n";
    // detect_realm's result is cast to Realm only to get its printable text.
    out += "realm     : " + std::string(realm_text(static_cast<Realm>(detect_realm(state)))) + "\n";
    for (const PlayerRow& row : player_rows(state)) {
        out += watchcheck_player_line(row.name, row.color, row.is_ai, row.army);
    }
    return out;
}

void run_watchcheck(const std::string& battle_tag) {
    // The lambdas capture the reader by reference. This is sound here because watchcheck_report
    // finishes before run_watchcheck returns and the reader goes out of scope.
    GameReader reader = make_game_reader();
    WatchcheckSources sources{
        [&reader] { return poll_game(reader); },
        [&reader] { return find_observer_tag(reader); },
        [] { return read_observer_shm(); },
    };
    write_stdout(watchcheck_report(battle_tag, sources, system_wait_clock()));
}

}  // namespace tarvo
