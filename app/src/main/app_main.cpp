#include "main/app_main.h"

#include <chrono>
#include <exception>
#include <memory>

#include "common/fatal.h"
#include "common/program_end.h"
#include "common/standard_streams.h"
#include "gui/notice_window.h"
#include "gui/run_gui.h"
#include "http/http_client.h"
#include "main/commands.h"
#include "main/create_app.h"
#include "main/icon_preload.h"
#include "main/run_claim.h"
#include "settings/database.h"

namespace tarvo {

void run_command(const CommandLine& line) {
    auto report = [](const std::string& text) { write_stdout(text); };
    switch (*line.command) {
        case Command::memscan: report(run_memory_diagnostics()); break;
        case Command::unitscan: report(cli_unitscan()); break;
        case Command::clockwatch: report(cli_clockwatch(line.offsets)); break;
        case Command::clockshape: report(cli_clockshape(line.rest)); break;
        case Command::iconscan: report(cli_iconscan(line.rest)); break;
        case Command::casctree: write_storage_file(line.rest[0], line.rest[1]); break;
        case Command::iconbuild: report(cli_iconbuild(line.rest)); break;
        case Command::cascgrep: report(cli_cascgrep(line.rest)); break;
        case Command::cascget: report(cli_cascget(line.rest)); break;
        case Command::apmscan: report(cli_apmscan()); break;
        case Command::clockfind: report(cli_clockfind()); break;
        case Command::clocknear: report(cli_clocknear(line.rest)); break;
        case Command::modesnap: report(cli_modesnap(line.next)); break;
        case Command::modediff: report(cli_modediff(line.next)); break;
        case Command::extrascan: report(cli_extrascan()); break;
        case Command::findstr: report(cli_findstr(line.next)); break;
        case Command::watchcheck: run_watchcheck(line.next); break;
        case Command::obscheck: report(observer_diagnostics()); break;
        case Command::shm: print_observer_shm(); break;
        case Command::w3c: run_w3c_probe(line.next, line.opponent); break;
        case Command::meta: run_meta_probe(); break;
        case Command::games: print_match_history(line.count); break;
        case Command::replays: print_replay_verdicts(line.count); break;
        case Command::delete_match: delete_match_row(line.game_id); break;
        case Command::youtube: run_youtube_probe(line.next); break;
    }
}

int app_main(int argc, char** argv) {
    guard_standard_streams();
    // Before any thread starts: libcurl's global set-up is not thread-safe.
    http_global_init();
    try {
        CommandLine line = parse_command_line(argument_bytes(argc, argv));
        if (line.usage) {
            write_stderr_line(*line.usage);
        } else if (line.command) {
            run_command(line);
        } else {
            WindowRunClaim claim = claim_window_run();
            if (claim.other_run) {
                // Not a failure: the user's run is the one already there.
                write_stderr_line(*claim.other_run);
                show_notice_window(*claim.other_run);
                // Ended as the window run ends: the display's libraries hold
                // a little memory of their own to the end of the process.
                end_process(0);
            }
            spawn_icon_preload_thread();
            // What the window could not save yet gets one more try once it closed.
            std::shared_ptr<SettingsKeeper> keeper;
            Shared<AppSettings> settings;
            std::shared_ptr<ProgramEnd> game_watch_end;
            run_gui([&] {
                GuiApp app = create_app(claim.db_path);
                keeper = app.settings_keeper;
                settings = app.app_settings;
                game_watch_end = app.game_watch_end;
                return app;
            });
            // The window is gone: a new start now waits for these last tries
            // (the run's lock) rather than being turned away.
            claim.window_lock.reset();
            // One deadline for every last try: the game-watch thread writes its
            // kept matches meanwhile.
            const CloseDeadline deadline = std::chrono::steady_clock::now() + kCloseBudget;
            if (game_watch_end) game_watch_end->ask(deadline);
            if (keeper) save_pending_at_close(*keeper, *settings, deadline);
            if (game_watch_end && !game_watch_end->wait_for_answer_until(deadline + kCloseAnswerMargin)) {
                write_stderr_line("games: the match history was still being written at close");
            }
            // The worker threads still run and use the shared records: end
            // without destructors, as a fatal error does.
            end_process(0);
        }
    } catch (const std::exception& e) {
        // A failure that reaches the main thread (a poisoned lock among them)
        // ends the process.
        fatal(e.what());
    }
    return 0;
}

}  // namespace tarvo
