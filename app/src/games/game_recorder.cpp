#include "games/game_recorder.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "common/arithmetic.h"
#include "common/standard_streams.h"
#include "common/text.h"
#include "games/civil_time.h"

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

// The row of a new match: the user's race and team, and the first opponent.
MatchRow match_row(const std::string& tag, const std::vector<RosterPlayer>& roster, const std::string& mode,
                   int64_t now) {
    const RosterPlayer* user = find_user(roster, tag);
    uint32_t my_team = user ? user->team : 0;
    const RosterPlayer* opponent = nullptr;
    for (const RosterPlayer& player : roster) {
        if (player.team != my_team && !ascii_equal_ignore_case(player.name, tag)) {
            opponent = &player;
            break;
        }
    }
    return MatchRow{now,
                    tag,
                    user ? user->race : 0,
                    opponent ? opponent->name : std::string(),
                    opponent ? opponent->race : 0,
                    mode,
                    roster};
}

// The opponent's name comes from game memory and must not steer the terminal.
std::string opponent_text(const std::string& opponent) { return opponent.empty() ? "-" : terminal_text(opponent); }

// A write the store refuses for good: the match, or its end, is not recorded.
void say_not_recorded(const std::string& what, const StoreFailure& failure) {
    write_stderr_line("games: " + what + " cannot be written: " + failure.reason + " - not recorded");
}

// A write that may land later is kept: said once until the kept writes land.
void say_kept_for_later(GameRecorder& recorder, const std::string& reason) {
    if (recorder.outage_said) return;
    recorder.outage_said = true;
    write_stderr_line("games: the match history cannot be written: " + reason +
                      " (matches are kept in memory and written as soon as it can be)");
}

// Keeps a write for later; false when the list is full and it is dropped.
bool keep_unwritten(GameRecorder& recorder, UnwrittenMatch match) {
    if (recorder.unwritten.size() >= kUnwrittenLimit) {
        write_stderr_line("games: " + std::to_string(kUnwrittenLimit) + " unwritten matches are kept already: " +
                          unwritten_match_text(match) + " is not recorded");
        return false;
    }
    recorder.unwritten.push_back(std::move(match));
    return true;
}

// The kept write of the open match whose row waits, if it is kept.
UnwrittenMatch* unwritten_open_row(GameRecorder& recorder) {
    for (auto it = recorder.unwritten.rbegin(); it != recorder.unwritten.rend(); ++it) {
        if (it->serial == recorder.open_serial && it->row && !it->end) return &*it;
    }
    return nullptr;
}

// Records a new match, which is open from now on, written or not: a match
// the store refuses for good, or one past a full kept list, is not recorded
// (its line says which), and its polls and end write nothing. Only the next
// match tries the store again, so a store that refuses says so once a match,
// not once a poll.
void open_match(GameRecorder& recorder, MatchRow row) {
    recorder.open_serial += 1;
    recorder.open_id = 0;
    recorder.open_opponent = row.opponent;
    if (recorder.unwritten.empty()) {
        WriteOutcome written = insert_match(recorder.db_path, row, std::nullopt, kShortBusyTimeout);
        if (!written.failure) {
            recorder.open_id = written.id;
            return;
        }
        if (!written.failure->may_pass) {
            say_not_recorded("the match against " + opponent_text(row.opponent), *written.failure);
            return;
        }
        say_kept_for_later(recorder, written.failure->reason);
    }
    keep_unwritten(recorder, UnwrittenMatch{recorder.open_serial, 0, row.opponent, std::move(row), std::nullopt});
}

// Writes the oldest kept write. A failure that may pass leaves it first and
// is returned; one that never passes drops it with a line.
std::optional<StoreFailure> write_oldest_unwritten(GameRecorder& recorder, std::chrono::milliseconds busy_timeout,
                                                   std::vector<FinishedMatch>& landed) {
    UnwrittenMatch& next = recorder.unwritten.front();
    WriteOutcome written = next.row ? insert_match(recorder.db_path, *next.row, next.end, busy_timeout)
                                    : finish_match_row(recorder.db_path, next.game_id, *next.end, busy_timeout);
    if (written.failure && written.failure->may_pass) return written.failure;
    if (written.failure) {
        say_not_recorded(unwritten_match_text(next), *written.failure);
        recorder.dropped_in_outage = true;
    } else {
        recorder.stored_in_outage = true;
        if (next.end && written.id != 0) {
            landed.push_back(FinishedMatch{written.id, next.serial});
        } else if (next.row && recorder.roster_key && next.serial == recorder.open_serial) {
            recorder.open_id = written.id;  // the open match is stored now: its end is written directly
        }
    }
    recorder.unwritten.pop_front();
    return std::nullopt;
}

// Nothing is kept any more: the outage, if one was said, is over. A write
// dropped for good had its own line; the line says that the rest is stored.
void outage_over(GameRecorder& recorder) {
    if (recorder.outage_said && recorder.stored_in_outage) {
        write_stderr_line(recorder.dropped_in_outage
                              ? "games: the match history is written again; the other matches kept meanwhile are "
                                "stored"
                              : "games: the match history is written again; the matches kept meanwhile are stored");
    }
    recorder.outage_said = false;
    recorder.stored_in_outage = false;
    recorder.dropped_in_outage = false;
}

}  // namespace

std::string unwritten_match_text(const UnwrittenMatch& match) {
    if (!match.row) return "the end of match " + std::to_string(match.game_id);
    return "the match started at " + format_unix_time(match.row->started_at) + " against " +
           opponent_text(match.row->opponent);
}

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
    open_match(recorder, match_row(tag, roster, mode, now));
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
    MatchEnd end{now, std::string(result), realm};
    if (recorder.open_id == 0) {
        // Its row waits: the end goes with it (a match not kept is not recorded).
        if (UnwrittenMatch* waiting = unwritten_open_row(recorder)) waiting->end = std::move(end);
        return std::nullopt;
    }
    UnwrittenMatch kept{recorder.open_serial, recorder.open_id, recorder.open_opponent, std::nullopt, end};
    // Writes land in order: while others wait, this one waits behind them.
    if (!recorder.unwritten.empty()) {
        keep_unwritten(recorder, std::move(kept));
        return std::nullopt;
    }
    WriteOutcome written = finish_match_row(recorder.db_path, recorder.open_id, end, kShortBusyTimeout);
    if (written.failure) {
        if (written.failure->may_pass) {
            say_kept_for_later(recorder, written.failure->reason);
            keep_unwritten(recorder, std::move(kept));
        } else {
            say_not_recorded(unwritten_match_text(kept), *written.failure);
        }
        return std::nullopt;
    }
    if (written.id == 0) return std::nullopt;
    return recorder.open_id;
}

std::vector<FinishedMatch> game_write_unwritten(GameRecorder& recorder, std::chrono::milliseconds busy_timeout) {
    std::vector<FinishedMatch> landed;
    while (!recorder.unwritten.empty()) {
        if (write_oldest_unwritten(recorder, busy_timeout, landed)) return landed;  // the store still refuses: later
    }
    outage_over(recorder);
    return landed;
}

std::vector<FinishedMatch> game_write_unwritten_at_close(GameRecorder& recorder, CloseDeadline deadline) {
    std::vector<FinishedMatch> landed;
    std::string reason = "no time was left";
    while (!recorder.unwritten.empty()) {
        // The connection's lock waits, all of them, end by the deadline.
        const std::chrono::milliseconds left = time_left(deadline);
        if (left.count() == 0) break;
        if (std::optional<StoreFailure> failure = write_oldest_unwritten(recorder, left, landed)) {
            reason = failure->reason;
            break;
        }
    }
    if (recorder.unwritten.empty()) {
        outage_over(recorder);
        return landed;
    }
    std::string opponents;
    for (const UnwrittenMatch& match : recorder.unwritten) {
        if (!opponents.empty()) opponents += ", ";
        opponents += opponent_text(match.opponent);
    }
    const std::size_t count = recorder.unwritten.size();
    write_stderr_line("games: " + std::to_string(count) + (count == 1 ? " match" : " matches") +
                      " kept in memory could not be written at close (" + reason + ") and " +
                      (count == 1 ? "is" : "are") + " not recorded, against: " + opponents);
    return landed;
}

std::optional<UnwrittenMatch> game_forget_unwritten(GameRecorder& recorder, uint64_t serial) {
    auto kept = std::find_if(recorder.unwritten.begin(), recorder.unwritten.end(),
                             [&](const UnwrittenMatch& match) { return match.serial == serial; });
    if (kept == recorder.unwritten.end()) return std::nullopt;
    UnwrittenMatch forgotten = std::move(*kept);
    recorder.unwritten.erase(kept);
    return forgotten;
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
