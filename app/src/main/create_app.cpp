/*
 * Starts the window run: create_app reads the store once, wraps its settings and a fresh LiveState
 * in shared guarded handles and passes them to a WorkerStarter in the order service, shared-memory
 * poll, YouTube, game-watch, and only then fills the GuiApp. The program's starter,
 * DetachedWorkers, runs each body on its own named detached thread, and each thread's lambda holds
 * its own copies of the handles moved into it. The game-watch thread and the app get the same
 * ProgramEnd. That shared object is how the program's end reaches that thread.
 */
#include "main/create_app.h"

#include <utility>

#include "common/threads.h"
#include "mem/watch/game_watch.h"
#include "mem/watch/shm_poll.h"
#include "main/network_loop.h"
#include "main/youtube_thread.h"
#include "settings/settings_keeper.h"

namespace tarvo {

namespace {

// Has no fields. Each start method only moves its by-value parameters into a lambda, so the
// spawned thread owns its own copies and nothing refers back to the caller's stack.
class DetachedWorkers final : public WorkerStarter {
public:
    void start_service(std::string db_path, SharedLiveState live, Shared<AppSettings> settings) override {
        spawn_detached_thread("service", [db_path = std::move(db_path), live = std::move(live),
                                          settings = std::move(settings)] { network_thread(db_path, live, settings); });
    }
    void start_shm_poll(Shared<AppSettings> settings, SharedLiveState live) override {
        spawn_detached_thread("shm", [settings = std::move(settings), live = std::move(live)] {
            shm_poll_thread(settings, live);
        });
    }
    void start_youtube(Shared<AppSettings> settings, SharedLiveState live) override {
        spawn_detached_thread("youtube", [settings = std::move(settings), live = std::move(live)] {
            youtube_thread(settings, live);
        });
    }
    void start_game_watch(std::string db_path, SharedLiveState live, Shared<AppSettings> settings,
                          std::shared_ptr<ProgramEnd> end) override {
        spawn_detached_thread("games", [db_path = std::move(db_path), live = std::move(live),
                                        settings = std::move(settings), end = std::move(end)] {
            game_watch_thread(db_path, live, settings, end);
        });
    }
};

}  // namespace

// A function-local static, built on the first call, so every caller gets the same starter without
// any global set-up.
WorkerStarter& detached_workers() {
    static DetachedWorkers workers;
    return workers;
}

void network_thread(std::string db_path, SharedLiveState live, Shared<AppSettings> settings) {
    network_loop(std::move(db_path), std::move(live), std::move(settings));
}

GuiApp create_app(const std::string& db_path, WorkerStarter& workers) {
    // The settings, the tag and whether a language is stored, in one read; a
    // store that cannot be read gives the defaults and is never written over.
    StoreStart store = start_from_store(db_path);
    auto settings = make_shared_guarded<AppSettings>(std::move(store.contents.settings));
    auto live = make_shared_guarded<LiveState>();
    // True only when the store never recorded a chosen language, which includes a store that could
    // not be read.
    bool first_run = !store.contents.language_chosen;

    // live and settings are passed as copies here and moved into the app only below. Moving them
    // before these calls would leave the workers with moved-from handles.
    workers.start_service(db_path, live, settings);
    workers.start_shm_poll(settings, live);
    workers.start_youtube(settings, live);
    // The same ProgramEnd is given to the game-watch thread and kept in app.game_watch_end, so
    // both sides see one object.
    auto game_watch_end = std::make_shared<ProgramEnd>();
    workers.start_game_watch(db_path, live, settings, game_watch_end);

    GuiApp app;
    app.live = std::move(live);
    app.app_settings = std::move(settings);
    app.db_path = db_path;
    app.tag_text = std::move(store.contents.battle_tag);
    // The history view uses the same store path as the game-watch thread that writes matches into
    // it.
    app.history.db_path = db_path;
    app.first_run = first_run;
    app.settings_keeper = std::move(store.keeper);
    app.game_watch_end = std::move(game_watch_end);
    return app;
}

}  // namespace tarvo
