#include "settings/settings_store.h"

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

std::unique_ptr<SQLite::Database> open_logged(const std::string& path) {
    auto db = open_database(path);
    if (!db) log_settings_failure("cannot open the database \"" + path + "\"");
    return db;
}

// Applies every element row that can be read; a row that cannot keeps the
// element's present settings.
void apply_element_rows(SQLite::Database& db, ElementMap& elements) {
    try {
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
    } catch (const std::exception& e) {
        log_settings_failure(std::string("cannot read the element rows: ") + e.what());
    }
}

// Replaces the list by the stored presets when they read; the first preset
// keeps the elements of the table, the others gain the built-in elements they
// lack.
void apply_stored_presets(SQLite::Database& db, std::vector<Preset>& presets) {
    std::optional<std::string> text = app_option_get(db, "presets");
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

void read_unsigned(SQLite::Database& db, std::string_view key, std::uint32_t& field) {
    if (auto text = app_option_get(db, key)) {
        if (auto value = unsigned_from_text(*text)) field = *value;
    }
}

void read_bool(SQLite::Database& db, std::string_view key, bool& field) {
    if (auto text = app_option_get(db, key)) field = bool_from_text(*text);
}

void read_text(SQLite::Database& db, std::string_view key, std::string& field) {
    if (auto text = app_option_get(db, key)) field = std::move(*text);
}

void read_chat_animation(SQLite::Database& db, std::string_view key, ChatAnimation& field) {
    if (auto text = app_option_get(db, key)) field = chat_animation_from_text(*text);
}

void read_options(SQLite::Database& db, AppSettings& s) {
    read_unsigned(db, "day_start_hour", s.day_start_hour);
    read_bool(db, "observer_mode", s.observer_mode);
    read_text(db, "chat_channel", s.chat_channel);
    read_text(db, "chat_youtube", s.chat_youtube);
    // An older single choice of platform; the two flags below decide when stored.
    if (auto platform = app_option_get(db, "chat_platform")) {
        s.chat_youtube_on = *platform == "youtube";
        s.chat_twitch_on = !s.chat_youtube_on;
    }
    read_bool(db, "chat_twitch_on", s.chat_twitch_on);
    read_bool(db, "chat_youtube_on", s.chat_youtube_on);
    read_unsigned(db, "chat_message_ms", s.chat_message_ms);
    read_unsigned(db, "chat_max_messages", s.chat_max_messages);
    read_chat_animation(db, "chat_enter", s.chat_enter);
    read_chat_animation(db, "chat_exit", s.chat_exit);
    read_unsigned(db, "chat_anim_ms", s.chat_anim_ms);
    read_bool(db, "chat_twitch_colors", s.chat_twitch_colors);
    if (auto icons = app_option_get(db, "chat_icons")) {
        if (*icons == "off" || *icons == "color" || *icons == "accent") s.chat_icons = *icons;
    }
    if (auto code = app_option_get(db, "language")) {
        if (auto language = lang_from_code(*code)) s.language = *language;
    }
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

}  // namespace

AppSettings settings_load(const std::string& path) {
    AppSettings settings;
    auto db = open_logged(path);
    if (!db || !settings_ensure_schema(*db)) return settings;
    apply_element_rows(*db, settings.presets[0].elements);
    apply_stored_presets(*db, settings.presets);
    read_options(*db, settings);
    if (settings.presets[0].name.empty()) settings.presets[0].name = tr(settings.language, "preset.default");
    return settings;
}

void settings_save(const AppSettings& settings, const std::string& path) {
    auto db = open_logged(path);
    if (!db) return;
    prepare_frequent_writes(*db);
    if (!settings_ensure_schema(*db)) return;
    // One transaction: a save runs on every edit (every frame while a slider
    // moves), and a save that fails half-way must not leave half a record.
    std::optional<SQLite::Transaction> transaction;
    try {
        transaction.emplace(*db, SQLite::TransactionBehavior::IMMEDIATE);
    } catch (const std::exception& e) {
        log_settings_failure(std::string("settings not saved: ") + e.what());
        return;
    }
    SaveFailures failures;
    if (!settings.presets.empty()) write_element_rows(*db, settings.presets[0].elements, failures);
    failures.add(app_option_set(*db, "presets", write_presets_json(presets_for_json(settings.presets))));
    write_options(*db, settings, failures);
    try {
        transaction->commit();
    } catch (const std::exception& e) {
        log_settings_failure(std::string("settings not saved: ") + e.what());
        return;
    }
    bound_write_ahead_log(*db);
    if (failures.count == 1) log_settings_failure("save incomplete: " + failures.first);
    if (failures.count > 1) {
        log_settings_failure("save incomplete: " + failures.first + " (and " + std::to_string(failures.count - 1) +
                             " more failures)");
    }
}

bool edit_settings_and_save(Guarded<AppSettings>& settings, const std::string& path,
                            const std::function<bool(AppSettings&)>& edit) {
    std::optional<AppSettings> edited;
    {
        auto locked = settings.lock();
        if (edit(*locked)) edited = *locked;
    }
    if (!edited) return false;
    settings_save(*edited, path);
    return true;
}

bool language_chosen(const std::string& path) {
    auto db = open_logged(path);
    if (!db) return false;
    return app_option_get(*db, "language").has_value();
}

}  // namespace tarvo
