// The program's window with the match history window already open: start-up
// as the program runs it (no worker threads), then what the "Match history"
// button does, the open flag and the first page, before the first frame.
#include "games/history_queries.h"
#include "gui/run_gui.h"
#include "main/create_app.h"

namespace {

class NoWorkers : public tarvo::WorkerStarter {
public:
    void start_service(std::string, tarvo::SharedLiveState, tarvo::Shared<tarvo::AppSettings>) override {}
    void start_shm_poll(tarvo::Shared<tarvo::AppSettings>, tarvo::SharedLiveState) override {}
    void start_youtube(tarvo::Shared<tarvo::AppSettings>, tarvo::SharedLiveState) override {}
    void start_game_watch(std::string, tarvo::SharedLiveState, tarvo::Shared<tarvo::AppSettings>) override {}
};

}  // namespace

int main() {
    tarvo::run_gui([] {
        NoWorkers workers;
        tarvo::GuiApp app = tarvo::create_app(workers);
        app.history_open = true;
        tarvo::history_page(app.history);
        return app;
    });
    return 0;
}
