/*
 * Defines how the first preset's elements map to rows of the table `settings` and how the options
 * live in `app_options`: the element select and write texts, the making and widening of both
 * tables, single-option reads and writes, and the conversion between a row and ElementSettings.
 * The select's column positions 0 to 24 are the indexes settings_row_mapper reads, and the write's
 * parameters 1 to 25 are the ones bind_element_row binds, so the three must keep one column order.
 * settings_make_schema is meant to run before either, so every column they name exists.
 */
#include "settings/settings_table.h"

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "common/number_text.h"
#include "common/standard_streams.h"
#include "settings/database.h"
#include "settings/stored_text.h"

namespace tarvo {

// Column positions here are the indexes settings_row_mapper reads; adding a column means adding it
// at the same position in the mapper.
const char* const kElementSelectSql =
    "SELECT id, visible, mode, show_ms, interval_ms, x, y, scale, accent, text, bg_opacity, opacity, animation, "
    "anim_ms, font_scale, scope, w3c_only, content, item_ms, item_gap_ms, anim_exit, content_alt, volume, fx_win, "
    "fx_loss FROM settings";

// INSERT OR REPLACE on the primary key `id` replaces an element's existing row instead of failing
// on it.
const char* const kElementWriteSql =
    "INSERT OR REPLACE INTO settings (id, visible, mode, show_ms, interval_ms, x, y, scale, accent, text, bg_opacity, "
    "opacity, animation, anim_ms, font_scale, scope, w3c_only, content, item_ms, item_gap_ms, anim_exit, "
    "content_alt, volume, fx_win, fx_loss) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
    "?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25)";

namespace {

// Only the first eight element columns are made here; the later ones are added by
// settings_make_schema, so stores made with fewer columns gain them the same way as new ones. IF
// NOT EXISTS lets every load run this.
constexpr const char* kCreateTablesSql =
    "CREATE TABLE IF NOT EXISTS settings (id TEXT PRIMARY KEY, visible INTEGER NOT NULL, mode TEXT NOT NULL, "
    "show_ms INTEGER NOT NULL, interval_ms INTEGER NOT NULL, x REAL NOT NULL, y REAL NOT NULL, "
    "scale REAL NOT NULL);"
    "CREATE TABLE IF NOT EXISTS app_options (key TEXT PRIMARY KEY, value TEXT NOT NULL)";

// One column for ALTER TABLE ADD COLUMN: its name and the declaration written after it.
struct LaterColumn {
    const char* name;
    std::string declaration;
};

// Doubles each single quote so the default is a valid SQL literal: it's becomes TEXT NOT NULL
// DEFAULT 'it''s'.
std::string text_column(std::string_view value) {
    std::string quoted;
    for (char c : value) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return "TEXT NOT NULL DEFAULT '" + quoted + "'";
}

// The shortest text that reads back as the same float, no fraction when whole.
std::string real_column(float value) { return "REAL NOT NULL DEFAULT " + plain_number_text(value); }

// A NOT NULL column added to a table that already has rows needs a default; SQLite gives that
// default to every existing row.
std::string integer_column(std::uint32_t value) { return "INTEGER NOT NULL DEFAULT " + std::to_string(value); }

// The columns added after the first eight, in table order.
std::vector<LaterColumn> later_columns() {
    // Rows stored before a column existed take the same values a new element gets.
    const ElementSettings d = default_element_settings();
    return {
        {"accent", text_column(d.accent)},
        {"text", text_column(d.text)},
        {"bg_opacity", real_column(d.bg_opacity)},
        {"opacity", real_column(d.opacity)},
        {"animation", text_column(animation_name(d.animation))},
        {"anim_ms", integer_column(d.anim_ms)},
        {"font_scale", real_column(d.font_scale)},
        {"scope", text_column(scope_name(d.scope))},
        {"w3c_only", integer_column(d.w3c_only ? 1 : 0)},
        {"anim_exit", text_column(animation_name(d.anim_exit))},
        {"content", text_column(d.content)},
        {"item_ms", integer_column(d.item_ms)},
        {"item_gap_ms", integer_column(d.item_gap_ms)},
        {"content_alt", text_column(d.content_alt)},
        {"volume", real_column(d.volume)},
        {"fx_win", text_column(d.fx_win)},
        {"fx_loss", text_column(d.fx_loss)},
    };
}

// The names of the columns `settings` has now; empty when the table is missing.
std::set<std::string> settings_columns(SQLite::Database& db) {
    std::set<std::string> names;
    SQLite::Statement query(db, "SELECT name FROM pragma_table_info('settings')");
    while (query.executeStep()) names.insert(query.getColumn(0).getString());
    return names;
}

// The index is the select position, e.g. "column 3 is not an integer".
std::string column_error(int index, const char* what) {
    return "column " + std::to_string(index) + " is not " + what;
}

// Strict: a value stored with another type is an error, not converted; `out` is untouched on
// error.
Status read_text(SQLite::Statement& row, int index, std::string& out) {
    SQLite::Column column = row.getColumn(index);
    if (!column.isText()) return make_error(column_error(index, "text"));
    out = column.getString();
    return {};
}

Status read_flag(SQLite::Statement& row, int index, bool& out) {
    SQLite::Column column = row.getColumn(index);
    if (!column.isInteger()) return make_error(column_error(index, "an integer"));
    out = column.getInt64() != 0;
    return {};
}

// Out of range values such as -1 or 4294967296 are errors rather than wrapped.
Status read_u32(SQLite::Statement& row, int index, std::uint32_t& out) {
    SQLite::Column column = row.getColumn(index);
    if (!column.isInteger()) return make_error(column_error(index, "an integer"));
    std::int64_t value = column.getInt64();
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
        return make_error(column_error(index, "an unsigned 32-bit integer"));
    }
    out = static_cast<std::uint32_t>(value);
    return {};
}

// An integer value is accepted as a number too: 2 reads as 2.0f. Text is an error.
Status read_f32(SQLite::Statement& row, int index, float& out) {
    SQLite::Column column = row.getColumn(index);
    if (column.isFloat()) out = static_cast<float>(column.getDouble());
    else if (column.isInteger()) out = static_cast<float>(column.getInt64());
    else return make_error(column_error(index, "a number"));
    return {};
}

}  // namespace

// True when the tables could be made; a column that could not be added does not count as a
// failure.
bool settings_ensure_schema(SQLite::Database& db) { return !settings_make_schema(db); }

// Only a failure to make the tables is returned; store_failure builds it from the exception and
// the connection.
std::optional<StoreFailure> settings_make_schema(SQLite::Database& db) {
    try {
        db.exec(kCreateTablesSql);
    } catch (const std::exception& e) {
        return store_failure(e, &db);
    }
    std::set<std::string> existing;
    try {
        existing = settings_columns(db);
    } catch (const std::exception&) {
        // Unknown: every column is tried below, and the ones present fail harmlessly.
    }
    // Columns already present are skipped, so repeated loads alter nothing.
    for (const LaterColumn& column : later_columns()) {
        if (existing.count(column.name)) continue;
        try {
            db.exec(std::string("ALTER TABLE settings ADD COLUMN ") + column.name + " " + column.declaration);
        } catch (const std::exception& e) {
            // With the column list unknown, each present column fails here as expected, so nothing
            // is logged; with it known, the failure is logged but the schema still counts as made.
            if (!existing.empty()) {
                log_settings_failure(std::string("cannot add the column ") + column.name + ": " + e.what());
            }
        }
    }
    // Also reached when some columns could not be added.
    return std::nullopt;
}

// Missing key, non-text value and any failure all give none, so the caller cannot tell them apart.
std::optional<std::string> app_option_get(SQLite::Database& db, std::string_view key) {
    try {
        SQLite::Statement query(db, "SELECT value FROM app_options WHERE key = ?1");
        query.bind(1, std::string(key));
        if (!query.executeStep()) return std::nullopt;
        SQLite::Column column = query.getColumn(0);
        if (!column.isText()) return std::nullopt;
        return column.getString();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Never throws: the failure comes back as a Status naming the key, so one bad option does not stop
// the other writes of a save.
Status app_option_set(SQLite::Database& db, std::string_view key, std::string_view value) {
    try {
        SQLite::Statement write(db, "INSERT OR REPLACE INTO app_options (key, value) VALUES (?1, ?2)");
        write.bind(1, std::string(key));
        write.bind(2, std::string(value));
        write.exec();
        return {};
    } catch (const std::exception& e) {
        return make_error("cannot store the option \"" + std::string(key) + "\": " + e.what());
    }
}

// Every read runs before any is checked, and the first failure in column order is the one
// returned; a failed row gives no partial element.
Result<std::pair<std::string, ElementSettings>> settings_row_mapper(SQLite::Statement& row) {
    std::string id;
    ElementSettings e;
    std::string mode, animation, scope, anim_exit;
    // Columns in the order of the element select.
    Status reads[] = {
        read_text(row, 0, id),          read_flag(row, 1, e.visible),      read_text(row, 2, mode),
        read_u32(row, 3, e.show_ms),    read_u32(row, 4, e.interval_ms),   read_f32(row, 5, e.x),
        read_f32(row, 6, e.y),          read_f32(row, 7, e.scale),         read_text(row, 8, e.accent),
        read_text(row, 9, e.text),      read_f32(row, 10, e.bg_opacity),   read_f32(row, 11, e.opacity),
        read_text(row, 12, animation),  read_u32(row, 13, e.anim_ms),      read_f32(row, 14, e.font_scale),
        read_text(row, 15, scope),      read_flag(row, 16, e.w3c_only),    read_text(row, 17, e.content),
        read_u32(row, 18, e.item_ms),   read_u32(row, 19, e.item_gap_ms),  read_text(row, 20, anim_exit),
        read_text(row, 21, e.content_alt), read_f32(row, 22, e.volume),    read_text(row, 23, e.fx_win),
        read_text(row, 24, e.fx_loss),
    };
    for (const Status& read : reads) {
        if (!read) return make_error(read.error());
    }
    // Any mode text other than "cyclic" reads as Always.
    e.mode = mode == "cyclic" ? ElementMode::Cyclic : ElementMode::Always;
    e.animation = animation_from_text(animation);
    e.anim_exit = animation_from_text(anim_exit);
    e.scope = scope_from_text(scope);
    return std::pair{std::move(id), std::move(e)};
}

void bind_element_row(SQLite::Statement& write, const std::string& id, const ElementSettings& element) {
    // The row stores the storable form of the element, not the element as given.
    const ElementSettings e = storable_element(element);
    write.bind(1, id);
    // Flags are stored as 0 and 1; read_flag reads any non-zero integer back as true.
    write.bind(2, e.visible ? 1 : 0);
    write.bind(3, std::string(mode_name(e.mode)));
    // Widening to 64 bits keeps values above 2147483647 unchanged, and read_u32 accepts them back
    // up to 4294967295.
    write.bind(4, static_cast<std::int64_t>(e.show_ms));
    write.bind(5, static_cast<std::int64_t>(e.interval_ms));
    // Floats are stored as doubles; read_f32 narrows them back to float.
    write.bind(6, static_cast<double>(e.x));
    write.bind(7, static_cast<double>(e.y));
    write.bind(8, static_cast<double>(e.scale));
    write.bind(9, e.accent);
    write.bind(10, e.text);
    write.bind(11, static_cast<double>(e.bg_opacity));
    write.bind(12, static_cast<double>(e.opacity));
    write.bind(13, std::string(animation_name(e.animation)));
    write.bind(14, static_cast<std::int64_t>(e.anim_ms));
    write.bind(15, static_cast<double>(e.font_scale));
    write.bind(16, std::string(scope_name(e.scope)));
    write.bind(17, e.w3c_only ? 1 : 0);
    write.bind(18, e.content);
    write.bind(19, static_cast<std::int64_t>(e.item_ms));
    write.bind(20, static_cast<std::int64_t>(e.item_gap_ms));
    write.bind(21, std::string(animation_name(e.anim_exit)));
    write.bind(22, e.content_alt);
    write.bind(23, static_cast<double>(e.volume));
    write.bind(24, e.fx_win);
    write.bind(25, e.fx_loss);
}

// Every line gets the "settings: " prefix, one line per call.
void log_settings_failure(std::string_view reason) { write_stderr_line("settings: " + std::string(reason)); }

}  // namespace tarvo
