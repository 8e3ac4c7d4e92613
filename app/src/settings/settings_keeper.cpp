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

// A failure that may pass is tried again soon; one that never passes only
// after the long pause, since every try would fail the same way.
void schedule_retry(SettingsKeeper& keeper, const StoreFailure& failure) {
    keeper.next_try = keeper.clock->now() + (failure.may_pass ? kStoreRetryPeriod : kRefusedStorePause);
}

// Says `line` about `failure` unless this outage said it already: a failure
// that may pass once, one that never passes again when its reason changes. A
// change from one kind to the other is said, since the last line's word on
// retries no longer holds.
void say_failure(SettingsKeeper& keeper, const StoreFailure& failure, const std::string& line) {
    const std::optional<StoreFailure>& said = keeper.failure_said;
    if (said && said->may_pass == failure.may_pass && (failure.may_pass || said->reason == failure.reason)) return;
    log_settings_failure(line);
    keeper.failure_said = failure;
}

// The store could not be read: nothing is saved until a later read succeeds.
void read_failed(SettingsKeeper& keeper, const StoreFailure& failure) {
    keeper.read_failure = failure;
    schedule_retry(keeper, failure);
    const std::string retries = failure.may_pass ? "; tried again every few seconds" : "";
    say_failure(keeper, failure,
                "cannot read the settings: " + failure.reason +
                    " (nothing is saved over them until they can be read" + retries + ")");
}

// A save did not land: it stays pending.
void save_failed(SettingsKeeper& keeper, const StoreFailure& failure) {
    keeper.save_failure = failure;
    schedule_retry(keeper, failure);
    say_failure(keeper, failure,
                failure.may_pass ? "changes not saved: " + failure.reason + " (kept, and tried again every few seconds)"
                                 : "changes cannot be saved: " + failure.reason);
}

// The store did what was asked of it: the outage, if there was one, is over.
void store_worked(SettingsKeeper& keeper) {
    keeper.save_failure = {};
    keeper.failure_said.reset();
    keeper.next_try.reset();
}

// Whether a new save waits for the retry of the pending one, which writes it
// too: only while that failure may pass. One that never passes is tried again
// at once, since the user may have mended the store meanwhile.
bool waits_for_retry(const SettingsKeeper& keeper) { return keeper.save_pending() && keeper.save_failure.may_pass; }

// After a save tried at once, whose own pending mark the caller has set or
// cleared: one that landed makes the rest of what is pending due now, as the
// store takes writes again.
void saved_at_once(SettingsKeeper& keeper, const std::optional<StoreFailure>& failed) {
    if (failed) save_failed(keeper, *failed);
    else if (keeper.save_pending()) keeper.next_try = keeper.clock->now();
    else store_worked(keeper);
}

// Writes what is pending, every lock wait ending by `deadline`; the failure
// when some of it still did not land.
std::optional<StoreFailure> write_pending(SettingsKeeper& keeper, Guarded<AppSettings>& settings,
                                          CloseDeadline deadline) {
    if (keeper.settings_pending) {
        AppSettings record = *settings.lock();
        std::optional<StoreFailure> failed = settings_write(record, keeper.db_path, time_left(deadline));
        if (failed) return failed;
        keeper.settings_pending = false;
    }
    if (keeper.tag_pending) {
        std::optional<StoreFailure> failed = profile_write(keeper.db_path, *keeper.tag_pending, time_left(deadline));
        if (failed) return failed;
        keeper.tag_pending.reset();
    }
    store_worked(keeper);
    return std::nullopt;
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
        read_failed(*keeper, read.failure());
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
    if (waits_for_retry(keeper)) {
        keeper.settings_pending = true;  // the retry writes the record as it is then
        return true;
    }
    std::optional<StoreFailure> failed = settings_write(*edited, keeper.db_path, kShortBusyTimeout);
    keeper.settings_pending = failed.has_value();
    saved_at_once(keeper, failed);
    return true;
}

void save_battle_tag(SettingsKeeper& keeper, const std::string& tag) {
    if (keeper.read_failure) return;
    if (waits_for_retry(keeper)) {
        keeper.tag_pending = tag;
        return;
    }
    std::optional<StoreFailure> failed = profile_write(keeper.db_path, tag, kShortBusyTimeout);
    if (failed) keeper.tag_pending = tag;
    else keeper.tag_pending.reset();
    saved_at_once(keeper, failed);
}

std::optional<StoreContents> keep_store(SettingsKeeper& keeper, Guarded<AppSettings>& settings) {
    if (!keeper.read_failure && !keeper.save_pending()) return std::nullopt;
    if (keeper.next_try && keeper.clock->now() < *keeper.next_try) return std::nullopt;
    if (!keeper.read_failure) {
        std::optional<StoreFailure> failed =
            write_pending(keeper, settings, std::chrono::steady_clock::now() + kShortBusyTimeout);
        if (failed) save_failed(keeper, *failed);
        return std::nullopt;
    }
    StoreResult<StoreContents> read = store_contents_read(keeper.db_path, kShortBusyTimeout);
    if (!read) {
        read_failed(keeper, read.failure());
        return std::nullopt;
    }
    keeper.read_failure.reset();
    store_worked(keeper);
    *settings.lock() = read->settings;
    return std::move(*read);
}

void save_pending_at_close(SettingsKeeper& keeper, Guarded<AppSettings>& settings, CloseDeadline deadline) {
    if (keeper.read_failure || !keeper.save_pending()) return;
    std::optional<StoreFailure> failed = write_pending(keeper, settings, deadline);
    if (failed) log_settings_failure("changes not saved at close: " + failed->reason);
}

std::string store_status_line(const SettingsKeeper& keeper) {
    if (keeper.read_failure) {
        const StoreFailure& failure = *keeper.read_failure;
        return "Settings could not be read (" + failure.reason + "); changes are not " +
               (failure.may_pass ? "kept yet." : "saved.");
    }
    if (!keeper.save_pending()) return "";
    const StoreFailure& failure = keeper.save_failure;
    if (!failure.may_pass) return "Changes cannot be saved (" + failure.reason + ").";
    return "Changes are not saved yet (" + failure.reason + "); trying again every few seconds.";
}

}  // namespace tarvo
