/*
 * Runs the --unitscan check over every game client found: the match lineup is read once, and each
 * client gets a header and a lineup line before walk_unit_registry. The walk's stretches share one
 * UnitWalk and run in a fixed order. The first two stretches can end the walk, so heroes and the
 * game clock are reached only when both go on.
 */
#include "mem/unitscan/unit_scan.h"

#include <iterator>

#include <fmt/format.h>

#include "common/debug_form.h"
#include "mem/unitscan/unit_walk.h"

namespace tarvo {

void walk_unit_registry(std::string& report, const ProbeContext& context, const GameClient& client,
                        const std::vector<MemPlayer>& lineup, std::optional<std::uint32_t> human_colour) {
    UnitWalk walk(context, client, lineup, human_colour);
    // The instance stretch needs the list head and registry id that this stretch stores in the
    // walk, so a false here stops the rest.
    if (!walk_registry_lists(report, walk)) return;
    if (!walk_unit_instances(report, walk)) return;
    walk_heroes(report, walk);
    find_game_clock_word(report, walk);
}

std::string cli_unitscan(const ProbeContext& context) {
    Result<std::vector<GameClient>> clients = every_game_client(context);
    // With no client to read, the report is only the error line.
    if (!clients) return clients.error() + "\n";
    // Read once for all clients, so every client's section shows the same slots and colours.
    const std::vector<MemPlayer> lineup = probe_lineup(context);
    std::vector<std::uint32_t> colours;
    for (const MemPlayer& player : lineup) colours.push_back(player.color);
    const MemPlayer* human = nullptr;
    // The first non-AI slot in lineup order is taken as the user; its colour is what the walk gets
    // as human_colour.
    for (const MemPlayer& player : lineup) {
        if (!player.is_ai) {
            human = &player;
            break;
        }
    }

    std::string report;
    auto out = std::back_inserter(report);
    std::size_t number = 0;
    for (const GameClient& client : *clients) {
        fmt::format_to(out, "\n=== client {} : pid {} base 0x{:x} version {} ===\n", ++number, client.pid,
                       client.module_base, client.version.value_or("?"));
        if (human) {
            fmt::format_to(out, "lineup  : {} slots, colours {}, you = {} (colour {})\n", lineup.size(),
                           debug_form(colours), debug_form(human->name), human->color);
        } else {
            fmt::format_to(out, "lineup  : {} slots, colours {}, no human slot\n", lineup.size(), debug_form(colours));
        }
        // No slots means no match: the client's header still appears but nothing is walked.
        if (lineup.empty()) {
            report += "          no match in progress, so there is nothing to walk\n";
            continue;
        }
        walk_unit_registry(report, context, client, lineup,
                           human ? std::optional<std::uint32_t>(human->color) : std::nullopt);
    }
    return report;
}

}  // namespace tarvo
