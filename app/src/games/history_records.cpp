/*
 * Converts match outcomes and realms to the text stored in `games` and outcomes back again, and
 * collects a roster's names. outcome_text and outcome_from_text round-trip win, loss and draw,
 * while undecided is written as "unknown" and read back as undecided.
 */
#include "games/history_records.h"

namespace tarvo {

std::string_view outcome_text(GameOutcome outcome) {
    switch (outcome) {
        case GameOutcome::win: return "win";
        case GameOutcome::loss: return "loss";
        case GameOutcome::draw: return "draw";
        case GameOutcome::undecided: break;
    }
    // Reached for undecided and for any value outside the enumerators.
    return "unknown";
}

GameOutcome outcome_from_text(std::string_view text) {
    if (text == "win") return GameOutcome::win;
    if (text == "loss") return GameOutcome::loss;
    if (text == "draw") return GameOutcome::draw;
    // Everything else, "unknown" and the empty string included, reads as undecided.
    return GameOutcome::undecided;
}

std::string_view realm_text(Realm realm) {
    switch (realm) {
        case Realm::battlenet: return "battlenet";
        case Realm::w3champions: return "w3champions";
        case Realm::unknown: break;
    }
    return "unknown";
}

std::vector<std::string> roster_names(const std::vector<RosterPlayer>& roster) {
    std::vector<std::string> names;
    names.reserve(roster.size());
    for (const RosterPlayer& player : roster) names.push_back(player.name);
    return names;
}

}  // namespace tarvo
