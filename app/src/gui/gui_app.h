// The window's application record: everything the window keeps besides the
// two shared records. Built once by the start-up step before the first frame
// and reached only from the window thread; nothing of it is ever stored.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "common/guarded.h"
#include "common/program_end.h"
#include "games/history_queries.h"
#include "gui/translations/lang.h"
#include "settings/app_settings.h"
#include "settings/settings_keeper.h"
#include "state/live_state.h"

namespace tarvo {

struct GuiApp {
    SharedLiveState live;
    Shared<AppSettings> app_settings;
    std::string db_path;
    std::string tag_text;                       // the battle-tag field as typed
    std::optional<std::string> editor_element;  // element whose editor is open; none: closed
    HistoryView history;                        // filters, rows and lineups of the history window
    std::size_t selected_preset = 0;
    bool history_open = false;
    bool sound_drop_second = false;  // dropped files go to the second sound list
    bool first_run = true;           // the central panel shows only the language picker
    std::optional<Lang> fonts_language;  // whose fonts were last installed; none: the first frame installs
    // Saves the edits of app_settings and the tag, and retries what did not
    // reach the store. Shared with the program's end, which makes the last
    // try of a pending save once the window has closed.
    std::shared_ptr<SettingsKeeper> settings_keeper;
    // How the program's end asks the game-watch thread for the last try of
    // the match writes it keeps; none in tests that start no threads.
    std::shared_ptr<ProgramEnd> game_watch_end;
};

// The interface language, read under the AppSettings lock (released before
// returning). Throws PoisonedLock.
Lang current_language(GuiApp& app);

// Fits the window's own state to the settings record, which a late read of the
// store can replace whole: the selected preset is clamped to the presets, and
// an editor whose preset or element is gone is closed. Run at the start of
// every frame, so that no frame uses an index the record no longer has.
void fit_to_settings(GuiApp& app);

}  // namespace tarvo
