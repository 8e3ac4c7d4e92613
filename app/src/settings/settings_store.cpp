#include "settings/settings_store.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "gui/translations/translations.h"
#include "settings/database.h"
#include "settings/presets_json.h"
#include "settings/settings_table.h"
#include "settings/stored_text.h"

namespace tarvo {

namespace {

// Every option of the store that holds text, read with one statement.
using StoredOptions = std::map<std::string, std::string, std::less<>>;

StoredOptions read_all_options(SQLite::Database& db) {
    StoredOptions options;
    SQLite::Statement query(db, "SELECT key, value FROM app_options");
    while (query.executeStep()) {
        SQLite::Column key = query.getColumn(0);
        SQLite::Column value = query.getColumn(1);
        if (key.isText() && value.isText()) options.insert_or_assign(key.getString(), value.getString());
    }
    return options;
}

std::optional<std::string> option(const StoredOptions& options, std::string_view key) {
    auto found = options.find(key);
    if (found == options.end()) return std::nullopt;
    return found->second;
}

// Applies every element row that can be read; a row that cannot keeps the
// element's present settings. A select that fails throws: the store could
// not be read.
void apply_element_rows(SQLite::Database& db, ElementMap& elements) {
    SQLite::Statement select(db, kElementSelectSql);
    while (select.executeStep()) {
        auto row = settings_row_mapper(select);
        if (!row) {
            SQLite::Column id = select.getColumn(0);
            std::string name = id.isText() ? "\"" + id.getString() + "\"" : "without a text id";
            log_settings_failure("element row " + name + " ignored: " + row.error());
            continue;
        }
        elements.insert_or_assign(std::move(row->first), std::move(row->second));
    }
}

// Replaces the list by the stored presets when they read; the first preset
// keeps the elements of the table, the others gain the built-in elements they
// lack.
void apply_stored_presets(const StoredOptions& options, std::vector<Preset>& presets) {
    std::optional<std::string> text = option(options, "presets");
    if (!text) return;
    Result<std::vector<Preset>> parsed = parse_presets_json(*text);
    if (!parsed) {
        log_settings_failure("stored presets ignored: " + parsed.error());
        return;
    }
    std::vector<Preset>& stored = parsed.value();
    if (stored.empty()) return;
    stored[0].elements = std::move(presets[0].elements);
    ElementMap defaults;
    default_elements_map(defaults);
    for (std::size_t i = 1; i < stored.size(); ++i) {
        for (const auto& [id, element] : defaults) stored[i].elements.try_emplace(id, element);
    }
    presets = std::move(stored);
}

void read_unsigned(const StoredOptions& options, std::string_view key, std::uint32_t& field) {
    if (auto text = option(options, key)) {
        if (auto value = unsigned_from_text(*text)) field = *value;
    }
}

void read_bool(const StoredOptions& options, std::string_view key, bool& field) {
    if (auto text = option(options, key)) field = bool_from_text(*text);
}

void read_text(const StoredOptions& options, std::string_view key, std::string& field) {
    if (auto text = option(options, key)) field = std::move(*text);
}

void read_chat_animation(const StoredOptions& options, std::string_view key, ChatAnimation& field) {
    if (auto text = option(options, key)) field = chat_animation_from_text(*text);
}

void read_options(const StoredOptions& options, AppSettings& s) {
    read_unsigned(options, "day_start_hour", s.day_start_hour);
    read_bool(options, "observer_mode", s.observer_mode);
    read_text(options, "chat_channel", s.chat_channel);
    read_text(options, "chat_youtube", s.chat_youtube);
    // An older single choice of platform; the two flags below decide when stored.
    if (auto platform = option(options, "chat_platform")) {
        s.chat_youtube_on = *platform == "youtube";
        s.chat_twitch_on = !s.chat_youtube_on;
    }
    read_bool(options, "chat_twitch_on", s.chat_twitch_on);
    read_bool(options, "chat_youtube_on", s.chat_youtube_on);
    read_unsigned(options, "chat_message_ms", s.chat_message_ms);
    read_unsigned(options, "chat_max_messages", s.chat_max_messages);
    read_chat_animation(options, "chat_enter", s.chat_enter);
    read_chat_animation(options, "chat_exit", s.chat_exit);
    read_unsigned(options, "chat_anim_ms", s.chat_anim_ms);
    read_bool(options, "chat_twitch_colors", s.chat_twitch_colors);
    if (auto icons = option(options, "chat_icons")) {
        if (*icons == "off" || *icons == "color" || *icons == "accent") s.chat_icons = *icons;
    }
    if (auto code = option(options, "language")) {
        if (auto language = lang_from_code(*code)) s.language = *language;
    }
}

// The record as the store holds it; throws when the store cannot be read.
// Tables that are missing (an empty store, or one that cannot be given its
// tables now) hold nothing: the defaults stay.
StoredSettings read_stored_settings(SQLite::Database& db) {
    StoredSettings stored;
    // One read transaction: the rows and the options of one moment.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::DEFERRED);
    if (db.tableExists("settings")) apply_element_rows(db, stored.settings.presets[0].elements);
    if (db.tableExists("app_options")) {
        StoredOptions options = read_all_options(db);
        apply_stored_presets(options, stored.settings.presets);
        read_options(options, stored.settings);
        stored.language_chosen = options.contains("language");
    }
    return stored;
}

// Keeps the first failure of a save and how many there were, for one line.
struct SaveFailures {
    std::string first;
    int count = 0;

    void add(std::string reason) {
        if (count++ == 0) first = std::move(reason);
    }
    void add(const Status& status) {
        if (!status) add(status.error());
    }
};

void write_element_rows(SQLite::Database& db, const ElementMap& elements, SaveFailures& failures) {
    std::optional<SQLite::Statement> write;
    try {
        write.emplace(db, kElementWriteSql);
    } catch (const std::exception& e) {
        failures.add(std::string("cannot prepare the element write: ") + e.what());
        return;
    }
    for (const auto& [id, element] : elements) {
        try {
            write->tryReset();  // reset() would throw the previous row's failure again
            bind_element_row(*write, id, element);
            write->exec();
        } catch (const std::exception& e) {
            failures.add("cannot write the element \"" + id + "\": " + e.what());
        }
    }
}

void write_options(SQLite::Database& db, const AppSettings& s, SaveFailures& failures) {
    const std::pair<std::string_view, std::string> options[] = {
        {"day_start_hour", unsigned_text(s.day_start_hour)},
        {"observer_mode", bool_text(s.observer_mode)},
        {"chat_channel", s.chat_channel},
        {"chat_youtube", s.chat_youtube},
        {"chat_twitch_on", bool_text(s.chat_twitch_on)},
        {"chat_youtube_on", bool_text(s.chat_youtube_on)},
        {"chat_message_ms", unsigned_text(s.chat_message_ms)},
        {"chat_max_messages", unsigned_text(s.chat_max_messages)},
        {"chat_enter", std::string(chat_animation_name(s.chat_enter))},
        {"chat_exit", std::string(chat_animation_name(s.chat_exit))},
        {"chat_anim_ms", unsigned_text(s.chat_anim_ms)},
        {"chat_twitch_colors", bool_text(s.chat_twitch_colors)},
        {"chat_icons", s.chat_icons},
        {"language", lang_code(s.language)},
    };
    for (const auto& [key, value] : options) failures.add(app_option_set(db, key, value));
}

// What a save left undone.
struct WriteOutcome {
    std::optional<StoreFailure> not_saved;  // why nothing was stored; none when the save committed
    SaveFailures failures;                  // the statements of a committed save that failed
};

WriteOutcome write_record(const AppSettings& settings, const std::string& path,
                          std::chrono::milliseconds busy_timeout) {
    WriteOutcome outcome;
    StoreConnection store = open_store_to_write(path, busy_timeout);
    if (!store.db) {
        outcome.not_saved = store.failure;
        return outcome;
    }
    SQLite::Database& db = *store.db;
    prepare_frequent_writes(db);
    outcome.not_saved = settings_make_schema(db);
    if (outcome.not_saved) return outcome;
    // A store the user cannot write would take the transaction and fail each
    // statement: it refuses the save as a whole, for good.
    outcome.not_saved = read_only_failure(db);
    if (outcome.not_saved) return outcome;
    // One transaction: a save runs on every edit (every frame while a slider
    // moves), and a save that fails half-way must not leave half a record.
    try {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        if (!settings.presets.empty()) write_element_rows(db, settings.presets[0].elements, outcome.failures);
        outcome.failures.add(app_option_set(db, "presets", write_presets_json(presets_for_json(settings.presets))));
        write_options(db, settings, outcome.failures);
        transaction.commit();
    } catch (const std::exception& e) {
        outcome.not_saved = store_failure(e, &db);
        return outcome;
    }
    bound_write_ahead_log(db);
    return outcome;
}

std::string incomplete_text(const SaveFailures& failures) {
    std::string text = "save incomplete: " + failures.first;
    if (failures.count > 1) text += " (and " + std::to_string(failures.count - 1) + " more failures)";
    return text;
}

}  // namespace

StoreResult<StoredSettings> settings_read(const std::string& path, std::chrono::milliseconds busy_timeout) {
    StoreConnection store = open_store_to_read(path, busy_timeout);
    if (!store.db) return *store.failure;
    SQLite::Database& db = *store.db;
    // Missing tables are made, as every load does; a store that cannot be
    // written now is read as it is.
    (void)settings_make_schema(db);
    StoredSettings stored;
    try {
        stored = read_stored_settings(db);
    } catch (const std::exception& e) {
        return store_failure(e, &db);
    }
    AppSettings& settings = stored.settings;
    if (settings.presets[0].name.empty()) settings.presets[0].name = tr(settings.language, "preset.default");
    return stored;
}

AppSettings settings_load(const std::string& path) {
    StoreResult<StoredSettings> stored = settings_read(path, kBusyTimeout);
    if (!stored) {
        log_settings_failure("cannot read the settings: " + stored.failure().reason);
        return AppSettings{};
    }
    return std::move(stored->settings);
}

std::optional<StoreFailure> settings_write(const AppSettings& settings, const std::string& path,
                                           std::chrono::milliseconds busy_timeout) {
    WriteOutcome outcome = write_record(settings, path, busy_timeout);
    if (outcome.not_saved) return outcome.not_saved;
    // The rest of the record is stored: the statements that failed are tried
    // again with the next save.
    if (outcome.failures.count > 0) return StoreFailure{incomplete_text(outcome.failures), true};
    return std::nullopt;
}

void settings_save(const AppSettings& settings, const std::string& path) {
    WriteOutcome outcome = write_record(settings, path, kBusyTimeout);
    if (outcome.not_saved) log_settings_failure("settings not saved: " + outcome.not_saved->reason);
    else if (outcome.failures.count > 0) log_settings_failure(incomplete_text(outcome.failures));
}

bool language_chosen(const std::string& path) {
    StoreConnection store = open_store_to_read(path, kBusyTimeout);
    if (!store.db) {
        log_settings_failure("cannot open the database \"" + path + "\"");
        return false;
    }
    return app_option_get(*store.db, "language").has_value();
}

}  // namespace tarvo
