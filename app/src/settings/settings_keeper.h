// The window's hold on what the store keeps for it: the shared settings record
// and the battle tag. They are written only over a store that was read, so a
// read that fails (a full disk, a lock held elsewhere) never turns into
// defaults written over every setting; a save that does not land stays
// pending and is tried again every few seconds, and once more when the window
// closes. A failure that never passes by itself (a file that is not a
// database, a store the user cannot write, a missing folder) is said once and
// tried again only after kRefusedStorePause, or at the user's next edit, which
// may come after the user has mended the store. Used by the window thread
// alone, which also runs the retries: its saves and retries wait at most
// kShortBusyTimeout for a lock, so that a store held by another program never
// stops the frames; only the read at the start waits the full kBusyTimeout,
// and the last try at close what is left of the close's budget.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/guarded.h"
#include "common/program_end.h"
#include "platform/wait_clock.h"
#include "settings/app_settings.h"
#include "settings/database.h"

namespace tarvo {

// What the store holds for the window.
struct StoreContents {
    AppSettings settings;
    std::string battle_tag;
    bool language_chosen = false;
};

// The settings (settings_read), whether a language is stored, and the battle
// tag; the failure when the store is there and any of them cannot be read.
StoreResult<StoreContents> store_contents_read(const std::string& path, std::chrono::milliseconds busy_timeout);

// The store's side of the shared settings record that the window edits.
struct SettingsKeeper {
    std::string db_path;
    WaitClock* clock = &system_wait_clock();  // the retries' clock
    // Why the store could not be read; none once it was read (or when it was
    // absent or empty). While it is set nothing is saved.
    std::optional<StoreFailure> read_failure;
    bool settings_pending = false;           // the record's last save did not land
    std::optional<std::string> tag_pending;  // a battle tag whose save did not land
    StoreFailure save_failure;               // why the pending save did not land
    std::optional<MonotonicTime> next_try;   // when the next read or save is tried
    // The failure last said on standard error; none once the store worked again.
    std::optional<StoreFailure> failure_said;

    bool save_pending() const { return settings_pending || tag_pending.has_value(); }
};

// The window's start over the store at `path`.
struct StoreStart {
    std::shared_ptr<SettingsKeeper> keeper;
    StoreContents contents;  // the settings, the tag and the first-run state to start with
};

// Reads the store once. A store that is there but cannot be read gives the
// defaults, one "settings: " line with the reason and a keeper that saves
// nothing until a later read succeeds: every few seconds when the failure may
// pass, else after kRefusedStorePause. An absent or empty store gives the
// defaults and a keeper that saves (a store that cannot even be opened is
// said with one line, as before).
StoreStart start_from_store(const std::string& path, WaitClock& clock = system_wait_clock(),
                            std::chrono::milliseconds busy_timeout = kBusyTimeout);

// Runs `edit` on the shared record under its lock and, when it reports a
// change, saves a copy of the edited record after the lock is released: the
// overlay requests and the other threads that read the record wait for the
// edit and the copy, never for the store. Saves follow one another in the
// order of their edits, so a save never overwrites a newer one. Nothing is
// saved over a store that was not read; while a save is pending on a failure
// that may pass, the edit waits for the next retry, which writes the record as
// it is then. A failure that never passes is tried again at once. True when
// the edit reported a change.
bool edit_settings_and_save(Guarded<AppSettings>& settings, SettingsKeeper& keeper,
                            const std::function<bool(AppSettings&)>& edit);

// Stores the battle tag under the same rules.
void save_battle_tag(SettingsKeeper& keeper, const std::string& tag);

// The retry, called every frame; does something only when it is due. A store
// that could not be read is read again: when it reads at last, its settings
// replace the shared record and its contents are returned, so that the window
// takes its tag and first-run state. Otherwise a pending save is tried again,
// with the record as it is then.
std::optional<StoreContents> keep_store(SettingsKeeper& keeper, Guarded<AppSettings>& settings);

// The window closes: one last try of a pending save, its lock waits ending
// by the close's deadline; one "settings: " line when it does not land either.
void save_pending_at_close(SettingsKeeper& keeper, Guarded<AppSettings>& settings, CloseDeadline deadline);

// The line the window shows about the store: why the settings could not be
// read, or why the last change is not saved, with a promise of retries only
// where the failure may pass; empty while all is well.
std::string store_status_line(const SettingsKeeper& keeper);

}  // namespace tarvo
