// Application start-up of the window run: loads what the store keeps, creates
// the two shared records and starts the four worker threads.
#pragma once

#include <memory>
#include <string>

#include "common/guarded.h"
#include "common/program_end.h"
#include "gui/gui_app.h"
#include "settings/app_settings.h"
#include "state/live_state.h"

namespace tarvo {

// How start-up starts the worker threads, in this order: service,
// shared-memory, YouTube, game-watch. Each receives its own references and
// copies. Tests replace the program's starter.
class WorkerStarter {
public:
    virtual ~WorkerStarter() = default;
    virtual void start_service(std::string db_path, SharedLiveState live, Shared<AppSettings> settings) = 0;
    virtual void start_shm_poll(Shared<AppSettings> settings, SharedLiveState live) = 0;
    virtual void start_youtube(Shared<AppSettings> settings, SharedLiveState live) = 0;
    // `end` is how the program's end asks the thread for its last writes.
    virtual void start_game_watch(std::string db_path, SharedLiveState live, Shared<AppSettings> settings,
                                  std::shared_ptr<ProgramEnd> end) = 0;
};

// The program's: each body on a detached thread; a thread that cannot start
// is fatal ("failed to spawn thread: ...").
WorkerStarter& detached_workers();

// The service thread's body: the background service loop.
void network_thread(std::string db_path, SharedLiveState live, Shared<AppSettings> settings);

// Settings from the store at `db_path` (the window run's, see
// claim_window_run), a fresh LiveState, the profile's battle tag and whether
// a language was ever chosen (one read of the store, whose keeper the window
// gets); then the four threads. Holds neither lock: the records are shared
// only once they are complete. Cannot fail but for a thread that does not
// start.
GuiApp create_app(const std::string& db_path, WorkerStarter& workers = detached_workers());

}  // namespace tarvo
