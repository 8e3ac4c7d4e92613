#include "main/run_claim.h"

#include <filesystem>
#include <system_error>
#include <thread>

#include "settings/data_folder.h"
#include "settings/database.h"
#include "settings/settings_table.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kClosingRunPoll{50};

// The run's lock, waiting up to `wait` while another run holds it.
RunLockAttempt wait_for_run_lock(const std::string& path, std::chrono::milliseconds wait) {
    const auto give_up = std::chrono::steady_clock::now() + wait;
    RunLockAttempt attempt = take_run_lock(path);
    while (attempt.outcome == RunLockAttempt::Outcome::held && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(kClosingRunPoll);
        attempt = take_run_lock(path);
    }
    return attempt;
}

}  // namespace

std::string window_lock_path(const std::string& db_path) { return (store_folder(db_path) / "tarvo.lock").string(); }

std::string run_lock_path(const std::string& db_path) { return (store_folder(db_path) / "tarvo.run.lock").string(); }

std::string already_running_text(const std::string& db_path, std::optional<long> holder_pid) {
    fs::path folder = store_folder(db_path);
    std::error_code error;
    fs::path shown = folder.empty() ? fs::current_path(error) : fs::absolute(folder, error);
    if (error) shown = folder;
    shown = shown.lexically_normal();
    if (!shown.has_filename() && shown.has_relative_path()) shown = shown.parent_path();  // "data/." ends in "/"
    std::string text = "tarvo is already running for " + shown.string();
    if (holder_pid) text += " (pid " + std::to_string(*holder_pid) + ")";
    return text;
}

WindowRunClaim claim_window_run(std::chrono::milliseconds closing_run_wait) {
    WindowRunClaim claim;
    claim.db_path = prepare_database_path();
    // A folder the program makes and could not make was said just now; one
    // that TARVO_HOME or APPDATA names is never made, and is said here.
    const bool folder_there = store_folder_exists(claim.db_path);
    if (!folder_there && !store_location().folder_to_make) {
        log_settings_failure("cannot open the database \"" + claim.db_path + "\"");
    }
    std::string lock_path = window_lock_path(claim.db_path);
    RunLockAttempt attempt = take_run_lock(lock_path);
    switch (attempt.outcome) {
        case RunLockAttempt::Outcome::taken: claim.window_lock = std::move(attempt.lock); break;
        case RunLockAttempt::Outcome::held:
            claim.other_run = already_running_text(claim.db_path, attempt.holder_pid);
            return claim;
        case RunLockAttempt::Outcome::failed:
            if (folder_there) {
                log_settings_failure("cannot lock \"" + lock_path + "\": " + attempt.error +
                                     "; another window run on this data folder is not kept out");
            }
            return claim;
    }
    // The window's lock is ours: a run still holding its own lock has closed
    // its window and makes its last writes.
    RunLockAttempt closing = wait_for_run_lock(run_lock_path(claim.db_path), closing_run_wait);
    if (closing.outcome == RunLockAttempt::Outcome::held) {
        claim.other_run = already_running_text(claim.db_path, closing.holder_pid);
        claim.window_lock.reset();
    } else {
        // Taken, or a file that cannot be locked where the window's could: the
        // window's lock alone keeps a second window out.
        claim.run_lock = std::move(closing.lock);
    }
    return claim;
}

}  // namespace tarvo
