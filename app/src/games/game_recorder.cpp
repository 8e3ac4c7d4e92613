#include "games/game_recorder.h"

#include <algorithm>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "common/arithmetic.h"
#include "common/text.h"
#include "games/history_schema.h"

namespace tarvo {

namespace {

const RosterPlayer* find_user(const std::vector<RosterPlayer>& roster, const std::string& tag) {
    for (const RosterPlayer& player : roster) {
        if (ascii_equal_ignore_case(player.name, tag)) return &player;
    }
    return nullptr;
}

bool user_present(bool in_match, const std::string& tag, const std::vector<RosterPlayer>& roster) {
    if (!in_match || tag.empty() || roster.empty()) return false;
    if (find_user(roster, tag) == nullptr) return false;
    // Matches against the computer are never recorded.
    return std::none_of(roster.begin(), roster.end(), [](const RosterPlayer& p) { return p.is_ai; });
}

// Realm 0 never overwrites, and realm 2, once seen, stays.
void apply_realm(GameRecorder& recorder, Realm realm) {
    if (realm != Realm::unknown && recorder.realm != Realm::w3champions) recorder.realm = realm;
}

// Inserts the match and its lineup; the new id, or none when the match row
// could not be written.
std::optional<int64_t> insert_game(const std::string& path, const std::string& tag,
                                   const std::vector<RosterPlayer>& roster, const std::string& mode, int64_t now) {
    const RosterPlayer* user = find_user(roster, tag);
    uint32_t my_race = user ? user->race : 0;
    uint32_t my_team = user ? user->team : 0;
    const RosterPlayer* opponent = nullptr;
    for (const RosterPlayer& player : roster) {
        if (player.team != my_team && !ascii_equal_ignore_case(player.name, tag)) {
            opponent = &player;
            break;
        }
    }

    auto db = open_history(path);
    if (!db) return std::nullopt;
    int64_t id = 0;
    // One transaction: a process killed half-way must not leave a match with
    // part of its lineup, which the next start would close for good.
    std::optional<SQLite::Transaction> transaction;
    try {
        transaction.emplace(*db);
        SQLite::Statement insert(*db,
                                 "INSERT INTO games (started_at, my_tag, my_race, opponent, opponent_race, mode) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        insert.bind(1, now);
        insert.bind(2, tag);
        insert.bind(3, int64_t{my_race});
        insert.bind(4, opponent ? opponent->name : std::string());
        insert.bind(5, int64_t{opponent ? opponent->race : 0});
        insert.bind(6, mode);
        insert.exec();
        id = db->getLastInsertRowid();
    } catch (const std::exception&) {
        return std::nullopt;
    }

    for (const RosterPlayer& player : roster) {
        try {
            SQLite::Statement lineup(*db,
                                     "INSERT OR REPLACE INTO game_players (game_id, name, race, team, color, is_ai) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            lineup.bind(1, id);
            lineup.bind(2, player.name);
            lineup.bind(3, int64_t{player.race});
            lineup.bind(4, int64_t{player.team});
            lineup.bind(5, int64_t{player.color});
            lineup.bind(6, player.is_ai ? 1 : 0);
            lineup.exec();
        } catch (const std::exception&) {
            // The match row stays; a lineup entry that cannot be written is skipped.
        }
    }
    try {
        transaction->commit();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return id;
}

}  // namespace

std::string roster_key(const std::vector<RosterPlayer>& roster) {
    std::vector<std::string> names = roster_names(roster);
    std::sort(names.begin(), names.end());
    std::string key;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) key += '|';
        key += names[i];
    }
    return key;
}

std::optional<int64_t> game_record_roster(GameRecorder& recorder, bool in_match, const std::string& tag,
                                          const std::vector<RosterPlayer>& roster, const std::string& mode,
                                          int64_t now, Realm realm) {
    if (!user_present(in_match, tag, roster)) {
        if (!recorder.roster_key) return std::nullopt;
        if (!recorder.leave_pending) {
            recorder.leave_pending = true;
            recorder.leave_since = now;
            return std::nullopt;
        }
        // A clock set backwards gives a negative difference and only delays the finish.
        if (saturating_sub(now, recorder.leave_since) >= kLeaveGraceSeconds) return game_finish(recorder, now);
        return std::nullopt;
    }

    recorder.leave_pending = false;
    std::string key = roster_key(roster);
    if (recorder.roster_key && *recorder.roster_key == key) {
        apply_realm(recorder, realm);
        if (recorder.outcome == GameOutcome::undecided) recorder.outcome = outcome_from_roster(roster, tag);
        return std::nullopt;
    }

    std::optional<int64_t> finished = game_finish(recorder, now);
    std::optional<int64_t> id = insert_game(recorder.db_path, tag, roster, mode, now);
    if (!id) return finished;  // no key is held, so the next present poll tries again
    recorder.open_id = *id;
    recorder.roster_key = std::move(key);
    // The inserting poll decides as the later ones do: a match first seen
    // after the opponents left (a restart mid-match) may get no later poll.
    recorder.outcome = outcome_from_roster(roster, tag);
    apply_realm(recorder, realm);
    return finished;
}

std::optional<int64_t> game_finish(GameRecorder& recorder, int64_t now) {
    if (!recorder.roster_key) return std::nullopt;
    recorder.roster_key.reset();
    recorder.leave_pending = false;
    GameOutcome outcome = recorder.outcome;
    Realm realm = recorder.realm;
    recorder.outcome = GameOutcome::undecided;
    recorder.realm = Realm::unknown;

    // An undecided match on W3Champions gets its result from the ladder later;
    // elsewhere the user left without a decided result, which counts as a loss.
    std::string_view result = outcome != GameOutcome::undecided ? outcome_text(outcome)
                              : realm == Realm::w3champions     ? std::string_view("unknown")
                                                                : std::string_view("loss");
    auto db = open_history(recorder.db_path);
    if (!db) return std::nullopt;
    try {
        SQLite::Statement update(*db, "UPDATE games SET ended_at = ?1, result = ?2, realm = ?3 WHERE id = ?4");
        update.bind(1, now);
        update.bind(2, std::string(result));
        update.bind(3, std::string(realm_text(realm)));
        update.bind(4, recorder.open_id);
        // A row removed meanwhile changes nothing: no match was finished.
        if (update.exec() == 0) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return recorder.open_id;
}

GameOutcome outcome_from_roster(const std::vector<RosterPlayer>& roster, const std::string& tag) {
    const RosterPlayer* user = find_user(roster, tag);
    if (user == nullptr) return GameOutcome::undecided;
    uint32_t my_team = user->team;
    bool has_other_team =
        std::any_of(roster.begin(), roster.end(), [&](const RosterPlayer& p) { return p.team != my_team; });
    if (!has_other_team) return GameOutcome::undecided;
    int mine = 0;
    int theirs = 0;
    for (const RosterPlayer& player : roster) {
        if (player.left) continue;
        if (player.team == my_team) ++mine;
        else ++theirs;
    }
    if (mine > 0 && theirs == 0) return GameOutcome::win;
    if (mine == 0 && theirs > 0) return GameOutcome::loss;
    return GameOutcome::undecided;
}

}  // namespace tarvo
