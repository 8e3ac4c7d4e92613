/*
 * Reads the match history through a read connection opened per call. Most paths share the same
 * rules: an open failure becomes an error, a missing store becomes an empty result, and rows that
 * cannot be mapped are skipped. history_rows picks between a lookup by names, when few_names_like
 * finds few of them, and a LIKE scan, then binds parameters in the order its clauses were
 * appended. history_page turns the view's typed inputs into a filter, loads a page, and then loads
 * the lineups for exactly those rows.
 */
#include "games/history_queries.h"

#include <string_view>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "common/standard_streams.h"
#include "common/text.h"
#include "games/civil_time.h"
#include "games/history_names.h"
#include "games/history_schema.h"

namespace tarvo {

namespace {

// Timestamps are in seconds, so adding this to a "to" date moves the bound to the start of the
// next day.
constexpr int64_t kSecondsPerDay = 86400;

// `rest` must begin with a space; game_row_mapper reads columns in the order of kGameColumns.
std::string select_games(std::string_view rest) { return std::string("SELECT ") + kGameColumns + std::string(rest); }

// Reads every row. A row that cannot be mapped is skipped so that it cannot
// hide the others; the first one is named in one line per query.
std::vector<GameRow> read_game_rows(SQLite::Statement& query) {
    std::vector<GameRow> rows;
    std::optional<std::string> skipped;
    // Only the first unreadable row is described; later ones are skipped without a message.
    while (query.executeStep()) {
        Result<GameRow> row = game_row_mapper(query);
        if (row) rows.push_back(std::move(*row));
        else if (!skipped)
            skipped = fmt::format("games: row {} cannot be read: {}", query.getColumn(0).getText(), row.error());
    }
    if (skipped) write_stderr_line(*skipped);
    return rows;
}

// Accepts integers from 0 to 4294967295; -1, a value above that range or a text value rejects the
// whole lineup row instead of being truncated.
bool read_lineup_u32(const SQLite::Column& column, uint32_t& out) {
    if (column.getType() != SQLite::INTEGER) return false;
    int64_t value = column.getInt64();
    if (value < 0 || value > int64_t{0xFFFFFFFF}) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// One lineup row and its game id; none when a column has another type.
std::optional<GamePlayerRow> read_lineup_row(const SQLite::Statement& query, int64_t& game_id) {
    // The column positions follow the SELECT in history_lineups: game_id, name, race, team, color,
    // is_ai.
    SQLite::Column id = query.getColumn(0);
    SQLite::Column name = query.getColumn(1);
    SQLite::Column is_ai = query.getColumn(5);
    if (id.getType() != SQLite::INTEGER || name.getType() != SQLite::TEXT || is_ai.getType() != SQLite::INTEGER)
        return std::nullopt;
    GamePlayerRow row;
    if (!read_lineup_u32(query.getColumn(2), row.race) || !read_lineup_u32(query.getColumn(3), row.team) ||
        !read_lineup_u32(query.getColumn(4), row.color))
        return std::nullopt;
    // game_id is written only after every check has passed, so a rejected row leaves the caller's
    // value as it was.
    game_id = id.getInt64();
    row.name = name.getString();
    row.is_ai = is_ai.getInt64() != 0;
    return row;
}

}  // namespace

Result<std::vector<GameRow>> games_unresolved(const std::string& path, uint32_t limit,
                                              std::chrono::milliseconds busy_timeout) {
    StoreConnection store = open_history_to_read(path, busy_timeout);
    if (store.failure) return make_error(store.failure->reason);
    if (!store.db) return std::vector<GameRow>{};  // no history yet
    try {
        // NULL covers rows never given a result, and 'unknown' covers rows closed by
        // games_close_unfinished or stored as undecided.
        SQLite::Statement query(*store.db, select_games(" FROM games WHERE ended_at IS NOT NULL AND (result IS NULL OR "
                                                  "result = 'unknown') ORDER BY started_at DESC LIMIT ?1"));
        query.bind(1, int64_t{limit});
        return read_game_rows(query);
    } catch (const std::exception& error) {
        return make_error(store_failure(error, store.db.get()).reason);
    }
}

Result<std::set<std::string>> games_known_match_ids(SQLite::Database& db) {
    std::set<std::string> ids;
    try {
        // A store without the table gives an empty set instead of an error.
        if (!db.tableExists("games")) return ids;  // no history yet
        SQLite::Statement query(db, "SELECT match_id FROM games WHERE match_id IS NOT NULL");
        while (query.executeStep()) {
            // Written by another tool: it names no ladder match, and hides no other id.
            if (query.getColumn(0).getType() != SQLite::TEXT) continue;
            ids.insert(query.getColumn(0).getString());
        }
    } catch (const std::exception& error) {
        return make_error(store_failure(error, &db).reason);
    }
    return ids;
}

Result<GameLookup> game_lookup(const std::string& path, int64_t id, std::chrono::milliseconds busy_timeout) {
    StoreConnection store = open_history_to_read(path, busy_timeout);
    if (store.failure) return make_error(store.failure->reason);
    if (!store.db) return GameLookup{};  // no history yet
    try {
        SQLite::Statement query(*store.db, select_games(" FROM games WHERE id = ?1"));
        query.bind(1, id);
        GameLookup lookup;
        if (!query.executeStep()) return lookup;
        lookup.found = true;
        Result<GameRow> row = game_row_mapper(query);
        // A row that exists but cannot be mapped leaves found true and row empty.
        if (row) lookup.row = std::move(*row);
        else write_stderr_line(fmt::format("games: row {} cannot be read: {}", id, row.error()));
        return lookup;
    } catch (const std::exception& error) {
        return make_error(store_failure(error, store.db.get()).reason);
    }
}

std::optional<GameRow> game_by_id(const std::string& path, int64_t id, std::chrono::milliseconds busy_timeout) {
    Result<GameLookup> lookup = game_lookup(path, id, busy_timeout);
    // A read error and a missing row both become none.
    if (!lookup) return std::nullopt;
    return lookup->row;
}

Result<std::vector<GameRow>> history_rows(const std::string& path, const HistoryFilter& filter, uint32_t limit,
                                          std::chrono::milliseconds busy_timeout) {
    // "%" and "_" in the text act as wildcards on purpose: the filter is a search box.
    std::string_view text = trim_white_space(filter.text);
    // Typing "ab" gives "%ab%"; text that trims to empty applies no player condition.
    std::string pattern = text.empty() ? std::string() : "%" + std::string(text) + "%";

    StoreConnection store = open_history_to_read(path, busy_timeout);
    if (store.failure) return make_error(store.failure->reason);
    if (!store.db) return std::vector<GameRow>{};  // no history yet
    SQLite::Database& db = *store.db;
    try {
        // Few names that match: their matches are looked up by name. Else
        // every match is tested, newest first, until the page is full.
        std::optional<NameValues> names;
        // None, whether because the table is not ready or the names are too common, falls back to
        // the LIKE scan below. An empty list takes the name path, and its IN () matches nothing.
        if (!pattern.empty()) names = few_names_like(db, pattern);
        // "1 = 1" lets every later condition be appended with AND.
        std::string sql = select_games(" FROM games WHERE 1 = 1");
        if (names) sql += " AND " + games_with_names(names->size());
        else if (!pattern.empty())
            sql += " AND (my_tag LIKE ? OR opponent LIKE ? OR EXISTS (SELECT 1 FROM game_players gp "
                   "WHERE gp.game_id = games.id AND gp.name LIKE ?))";
        if (filter.from) sql += " AND started_at >= ?";
        if (filter.to) sql += " AND started_at < ?";
        if (filter.realm == 2) sql += " AND realm = 'w3champions'";
        else if (filter.realm != kRealmFilterAny) sql += " AND (realm IS NULL OR realm != 'w3champions')";
        // id DESC orders matches that share a start time.
        sql += " ORDER BY started_at DESC, id DESC LIMIT ?";

        SQLite::Statement query(db, sql);
        // The names fill ?1 to ?n, and each later anonymous ? takes the next number: with 3 names,
        // `from` binds at 4 and `to` at 5.
        int index = 1;
        if (names) {
            bind_names(query, *names);
            index += static_cast<int>(names->size());
        } else if (!pattern.empty()) {
            // One bind for each of the three LIKE placeholders above.
            for (int i = 0; i < 3; ++i) query.bind(index++, pattern);
        }
        if (filter.from) query.bind(index++, *filter.from);
        if (filter.to) query.bind(index++, *filter.to);
        // The limit is always the last parameter.
        query.bind(index, int64_t{limit});
        return read_game_rows(query);
    } catch (const std::exception& error) {
        return make_error(store_failure(error, &db).reason);
    }
}

std::vector<GameRow> history_query(const std::string& path, const HistoryFilter& filter, uint32_t limit,
                                   std::chrono::milliseconds busy_timeout) {
    return history_rows(path, filter, limit, busy_timeout).value_or(std::vector<GameRow>{});
}

Lineups history_lineups(const std::string& path, const std::vector<GameRow>& rows,
                        std::chrono::milliseconds busy_timeout) {
    if (rows.empty()) return {};
    std::string sql = "SELECT game_id, name, race, team, color, is_ai FROM game_players WHERE game_id IN (";
    // One placeholder per row: 3 rows give "?,?,?".
    for (std::size_t i = 0; i < rows.size(); ++i) sql += i == 0 ? "?" : ",?";
    // Rows are appended in this order, so every game's vector comes out in colour order.
    sql += ") ORDER BY color";

    StoreConnection store = open_history_to_read(path, busy_timeout);
    if (!store.db) return {};
    Lineups lineups;
    try {
        SQLite::Statement query(*store.db, sql);
        for (std::size_t i = 0; i < rows.size(); ++i) query.bind(static_cast<int>(i + 1), rows[i].id);
        while (query.executeStep()) {
            int64_t game_id = 0;
            std::optional<GamePlayerRow> player = read_lineup_row(query, game_id);
            // Lineup rows with an unexpected type are skipped without a message.
            if (player) lineups[game_id].push_back(std::move(*player));
        }
    } catch (const std::exception&) {
        return {};
    }
    return lineups;
}

void history_page(HistoryView& view) {
    view.filter.text = view.player_text;
    view.filter.from = parse_iso_date(view.from_text);
    view.filter.to = parse_iso_date(view.to_text);
    // The to date is inclusive: the bound is the start of the following day.
    if (view.filter.to) view.filter.to = *view.filter.to + kSecondsPerDay;
    // The window's thread: a store held elsewhere fails the load at once.
    Result<std::vector<GameRow>> rows = history_rows(view.db_path, view.filter, kHistoryPageLimit, kShortBusyTimeout);
    // Set on every load, so a reason from an earlier load does not linger.
    view.failure = rows.error();
    view.rows = rows ? std::move(rows).value() : std::vector<GameRow>{};
    // With no rows, history_lineups returns before opening the store.
    view.lineups = history_lineups(view.db_path, view.rows, kShortBusyTimeout);
}

}  // namespace tarvo
