#include "settings/settings_keeper.h"

#include <utility>

#include "gui/translations/translations.h"
#include "settings/settings_store.h"
#include "settings/settings_table.h"

namespace tarvo {

namespace {

// The defaults as a new store shows them.
AppSettings default_settings() {
    AppSettings settings;
    settings.presets[0].name = tr(settings.language, "preset.default");
    return settings;
}

void schedule_retry(SettingsKeeper& keeper) { keeper.next_try = keeper.clock->now() + kStoreRetryPeriod; }

// A save did not land: it stays pending, and the outage is said once.
void save_failed(SettingsKeeper& keeper, const StoreFailure& failure) {
    keeper.save_failure = failure;
    schedule_retry(keeper);
    if (keeper.failure_said) return;
    log_settings_failure("changes not saved: " + failure.reason + " (kept, and tried again every few seconds)");
    keeper.failure_said = true;
}

// Writes what is pending, every lock wait ending by `deadline`; false when
// some of it still did not land.
bool write_pending(SettingsKeeper& keeper, Guarded<AppSettings>& settings, CloseDeadline deadline) {
    if (keeper.settings_pending) {
        AppSettings record = *settings.lock();
        if (std::optional<StoreFailure> failed = settings_write(record, keeper.db_path, time_left(deadline))) {
            save_failed(keeper, *failed);
            return false;
        }
        keeper.settings_pending = false;
    }
    if (keeper.tag_pending) {
        std::optional<StoreFailure> failed = profile_write(keeper.db_path, *keeper.tag_pending, time_left(deadline));
        if (failed) {
            save_failed(keeper, *failed);
            return false;
        }
        keeper.tag_pending.reset();
    }
    keeper.save_failure = {};
    keeper.failure_said = false;
    keeper.next_try.reset();
    return true;
}

}  // namespace

StoreResult<StoreContents> store_contents_read(const std::string& path, std::chrono::milliseconds busy_timeout) {
    StoreResult<StoredSettings> stored = settings_read(path, busy_timeout);
    if (!stored) return stored.failure();
    StoreResult<std::string> tag = profile_read(path, busy_timeout);
    if (!tag) return tag.failure();
    return StoreContents{std::move(stored->settings), std::move(*tag), stored->language_chosen};
}

StoreStart start_from_store(const std::string& path, WaitClock& clock, std::chrono::milliseconds busy_timeout) {
    auto keeper = std::make_shared<SettingsKeeper>();
    keeper->db_path = path;
    keeper->clock = &clock;
    StoreContents contents;
    StoreResult<StoreContents> read = store_contents_read(path, busy_timeout);
    if (read) {
        contents = std::move(*read);
    } else if (!store_has_content(path)) {
        // Nothing is there to lose: the run goes on as on a new store, whose
        // saves say why they fail. A missing folder was said by the window
        // run's start (claim_window_run).
        if (store_folder_exists(path)) {
            log_settings_failure("cannot open the database \"" + path + "\"");
        }
        contents.settings = default_settings();
    } else {
        keeper->read_failure = read.failure();
        schedule_retry(*keeper);
        log_settings_failure("cannot read the settings: " + read.failure().reason +
                             " (nothing is saved over them until they can be read; tried again every few seconds)");
        contents.settings = default_settings();
    }
    return StoreStart{std::move(keeper), std::move(contents)};
}

bool edit_settings_and_save(Guarded<AppSettings>& settings, SettingsKeeper& keeper,
                            const std::function<bool(AppSettings&)>& edit) {
    std::optional<AppSettings> edited;
    {
        auto locked = settings.lock();
        if (edit(*locked)) edited = *locked;
    }
    if (!edited) return false;
    if (keeper.read_failure) return true;  // not kept: the store holds what was not read
    if (keeper.save_pending()) {
        keeper.settings_pending = true;  // the retry writes the record as it is then
        return true;
    }
    if (std::optional<StoreFailure> failed = settings_write(*edited, keeper.db_path, kShortBusyTimeout)) {
        keeper.settings_pending = true;
        save_failed(keeper, *failed);
    }
    return true;
}

void save_battle_tag(SettingsKeeper& keeper, const std::string& tag) {
    if (keeper.read_failure) return;
    if (keeper.save_pending()) {
        keeper.tag_pending = tag;
        return;
    }
    if (std::optional<StoreFailure> failed = profile_write(keeper.db_path, tag, kShortBusyTimeout)) {
        keeper.tag_pending = tag;
        save_failed(keeper, *failed);
    }
}

std::optional<StoreContents> keep_store(SettingsKeeper& keeper, Guarded<AppSettings>& settings) {
    if (!keeper.read_failure && !keeper.save_pending()) return std::nullopt;
    if (keeper.next_try && keeper.clock->now() < *keeper.next_try) return std::nullopt;
    if (!keeper.read_failure) {
        write_pending(keeper, settings, std::chrono::steady_clock::now() + kShortBusyTimeout);
        return std::nullopt;
    }
    StoreResult<StoreContents> read = store_contents_read(keeper.db_path, kShortBusyTimeout);
    if (!read) {
        keeper.read_failure = read.failure();
        schedule_retry(keeper);
        return std::nullopt;
    }
    keeper.read_failure.reset();
    keeper.next_try.reset();
    *settings.lock() = read->settings;
    return std::move(*read);
}

void save_pending_at_close(SettingsKeeper& keeper, Guarded<AppSettings>& settings, CloseDeadline deadline) {
    if (keeper.read_failure || !keeper.save_pending()) return;
    keeper.failure_said = true;  // the line below says this last failure
    if (write_pending(keeper, settings, deadline)) return;
    log_settings_failure("changes not saved at close: " + keeper.save_failure.reason);
}

std::string store_status_line(const SettingsKeeper& keeper) {
    if (keeper.read_failure) {
        return "Settings could not be read (" + keeper.read_failure->reason + "); changes are not kept yet.";
    }
    if (keeper.save_pending()) {
        return "Changes are not saved yet (" + keeper.save_failure.reason + "); trying again every few seconds.";
    }
    return "";
}

}  // namespace tarvo
