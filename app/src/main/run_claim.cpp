#include "main/run_claim.h"

#include <filesystem>
#include <system_error>

#include "settings/data_folder.h"
#include "settings/settings_table.h"

namespace tarvo {

namespace {

namespace fs = std::filesystem;

fs::path store_folder(const std::string& db_path) { return fs::path(db_path).parent_path(); }

}  // namespace

std::string run_lock_path(const std::string& db_path) { return (store_folder(db_path) / "tarvo.lock").string(); }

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

WindowRunClaim claim_window_run() {
    WindowRunClaim claim;
    claim.db_path = prepare_database_path();
    std::string lock_path = run_lock_path(claim.db_path);
    RunLockAttempt attempt = take_run_lock(lock_path);
    switch (attempt.outcome) {
        case RunLockAttempt::Outcome::taken: claim.lock = std::move(attempt.lock); break;
        case RunLockAttempt::Outcome::held:
            claim.other_run = already_running_text(claim.db_path, attempt.holder_pid);
            break;
        case RunLockAttempt::Outcome::failed: {
            std::error_code error;
            fs::path folder = store_folder(claim.db_path);
            if (folder.empty() || fs::is_directory(folder, error)) {
                log_settings_failure("cannot lock \"" + lock_path + "\": " + attempt.error +
                                     "; another window run on this data folder is not kept out");
            }
            break;
        }
    }
    return claim;
}

}  // namespace tarvo
