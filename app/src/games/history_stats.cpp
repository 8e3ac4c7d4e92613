/*
 * Works out the statistics the overlay shows about the user from the games table: today's counts
 * of finished results, the current streak among the newest finished matches, the won and lost
 * record per opponent race, and today's rating series. Each helper runs one statement on the
 * caller's connection, filtered by the recorded tag ignoring ASCII case. A value of an unexpected
 * type gives that helper's empty result, while a failing statement throws. history_statistics
 * opens a read connection, runs the four helpers in turn on it, and turns anything thrown into the
 * store's failure reason.
 */
#include "games/history_stats.h"

#include <SQLiteCpp/Statement.h>

#include "games/civil_time.h"
#include "games/history_schema.h"

namespace tarvo {

namespace {

// Reads the single text column of every row; none when a value is not text.
std::optional<std::vector<std::string>> read_texts(SQLite::Statement& query) {
    // All or nothing: one non-text value drops the rows already read, so a statistic is never
    // built from part of its rows.
    std::vector<std::string> texts;
    while (query.executeStep()) {
        // The queries coalesce a NULL result to 'unknown', so only a value stored with another
        // type, such as an integer, ends the read here.
        if (query.getColumn(0).getType() != SQLite::TEXT) return std::nullopt;
        texts.push_back(query.getColumn(0).getString());
    }
    return texts;
}

// Rejects a non-integer and any value outside 0 to 0xFFFFFFFF, so the cast below cannot wrap.
std::optional<uint32_t> read_count(const SQLite::Column& column) {
    if (column.getType() != SQLite::INTEGER) return std::nullopt;
    int64_t value = column.getInt64();
    if (value < 0 || value > int64_t{0xFFFFFFFF}) return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace

DailyCounts results_since(SQLite::Database& db, const std::string& tag, uint32_t day_start_hour, int64_t now) {
    SQLite::Statement query(db,
                            "SELECT COALESCE(result, 'unknown') FROM games WHERE started_at >= ?1 AND "
                            "ended_at IS NOT NULL AND my_tag = ?2 COLLATE NOCASE");
    // Matches started before the bound from day_start_since, built from the configured hour and
    // `now`, are left out.
    query.bind(1, day_start_since(day_start_hour, now));
    query.bind(2, tag);
    std::optional<std::vector<std::string>> results = read_texts(query);
    if (!results) return {};
    DailyCounts counts;
    for (const std::string& result : *results) {
        // A match without a result was coalesced to 'unknown' and reaches outcome_from_text as
        // text, like any other result.
        switch (outcome_from_text(result)) {
            case GameOutcome::win: ++counts.wins; break;
            case GameOutcome::loss: ++counts.losses; break;
            case GameOutcome::draw: ++counts.draws; break;
            case GameOutcome::undecided: ++counts.unknown; break;
        }
    }
    return counts;
}

Streak recent_results(SQLite::Database& db, const std::string& tag, uint32_t n) {
    SQLite::Statement query(db,
                            "SELECT COALESCE(result, 'unknown') FROM games WHERE ended_at IS NOT NULL AND "
                            "my_tag = ?1 COLLATE NOCASE ORDER BY started_at DESC, id DESC LIMIT ?2");
    query.bind(1, tag);
    // With n = 0 the LIMIT selects no rows and the streak is empty.
    query.bind(2, int64_t{n});
    std::optional<std::vector<std::string>> results = read_texts(query);
    if (!results || results->empty()) return {};
    Streak streak;
    // The newest match sets the outcome. For example, newest first win, win, loss, win gives a win
    // streak of 2. If the newest is undecided, no streak is shown.
    streak.outcome = outcome_from_text(results->front());
    if (streak.outcome == GameOutcome::undecided) return {};
    for (const std::string& result : *results) {
        // The count stops at the first differing result. It never goes past the LIMIT, so it is at
        // most n.
        if (outcome_from_text(result) != streak.outcome) break;
        ++streak.count;
    }
    return streak;
}

std::vector<RaceRecordRow> race_record(SQLite::Database& db, const std::string& tag) {
    // `result = 'win'` is 0 or 1, so its SUM counts wins. Races outside 1 to 4 are left out.
    SQLite::Statement query(db,
                            "SELECT opponent_race, SUM(result = 'win'), SUM(result = 'loss') FROM games "
                            "WHERE ended_at IS NOT NULL AND my_tag = ?1 COLLATE NOCASE AND result IN "
                            "('win','loss') AND opponent_race BETWEEN 1 AND 4 GROUP BY opponent_race "
                            "ORDER BY opponent_race");
    query.bind(1, tag);
    std::vector<RaceRecordRow> rows;
    while (query.executeStep()) {
        auto race = read_count(query.getColumn(0));
        auto wins = read_count(query.getColumn(1));
        auto losses = read_count(query.getColumn(2));
        // One unreadable column drops the whole record, not only its race.
        if (!race || !wins || !losses) return {};
        rows.push_back({*race, *wins, *losses});
    }
    return rows;
}

std::vector<double> mmr_series_since(SQLite::Database& db, const std::string& tag, uint32_t day_start_hour,
                                     int64_t now) {
    SQLite::Statement query(db,
                            "SELECT mmr FROM games WHERE started_at >= ?1 AND my_tag = ?2 COLLATE NOCASE "
                            "AND mmr IS NOT NULL ORDER BY started_at, id");
    query.bind(1, day_start_since(day_start_hour, now));
    query.bind(2, tag);
    std::vector<double> series;
    while (query.executeStep()) {
        // FLOAT and INTEGER both pass; anything else empties the series.
        SQLite::Column mmr = query.getColumn(0);
        // A rating stored as an integer reads as that number.
        if (mmr.getType() != SQLite::FLOAT && mmr.getType() != SQLite::INTEGER) return {};
        series.push_back(mmr.getDouble());
    }
    return series;
}

Result<HistoryStatistics> history_statistics(const std::string& path, const std::string& tag,
                                             uint32_t day_start_hour, int64_t now,
                                             std::chrono::milliseconds busy_timeout) {
    StoreConnection store = open_history_to_read(path, busy_timeout);
    // A failure means the store could not be read. A null connection without a failure is a store
    // holding no history.
    if (store.failure) return make_error(store.failure->reason);
    if (!store.db) return HistoryStatistics{};  // no history yet
    SQLite::Database& db = *store.db;
    try {
        return HistoryStatistics{results_since(db, tag, day_start_hour, now), recent_results(db, tag, kStreakWindow),
                                 race_record(db, tag), mmr_series_since(db, tag, day_start_hour, now)};
    } catch (const std::exception& error) {
        // Any of the four statements that throws ends all of them; the caller gets only the
        // reason.
        return make_error(store_failure(error, &db).reason);
    }
}

}  // namespace tarvo
