// The background service loop: the program's only user of the web services
// during the window run. Once at its start it starts the overlay supervisor,
// fetches the update feed and asks for the ladder season; then, five seconds
// after each cycle ends, it asks the ladder about the people of the current
// match and the user, stores the answers in LiveState and completes history
// rows with their ladder result, match id and rating change.
//
// Requests run strictly one after another. The LiveState lock is held only
// for short copies and single writes, never across a request or a store
// call; AppSettings is never locked here, only handed to the supervisor. A
// failed request leaves the fields it would have written as they were. A
// poisoned lock throws PoisonedLock, which ends the service thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/guarded.h"
#include "settings/database.h"
#include "http/http_client.h"
#include "main/resolution_order.h"
#include "platform/wait_clock.h"
#include "settings/app_settings.h"
#include "state/live_state.h"
#include "w3c/w3c_client.h"

namespace tarvo {

inline constexpr std::chrono::milliseconds kServicePeriod{5000};
inline constexpr std::string_view kOverlayHost = "127.0.0.1";

// Starts the overlay supervisor and returns at once: the program starts
// the real one, tests record the call.
using SupervisorStart = std::function<void(std::string host, SharedLiveState live, Shared<AppSettings> settings)>;

// What the loop runs on. The clock must outlive the loop.
struct ServiceContext {
    std::string db_path;
    SharedLiveState live;
    Shared<AppSettings> settings;
    std::shared_ptr<HttpClient> client;  // every request of the loop
    W3cConfig w3c;                       // over the same client
    std::string feed_base;               // the update server's base address
    WaitClock& clock;                    // the pause between cycles
    SupervisorStart start_supervisor;
};

class ServiceLoop {
public:
    explicit ServiceLoop(ServiceContext context);

    // Once: the supervisor, the update feed, the first season request.
    void start();
    // One cycle, without the pause that follows it.
    void run_cycle();

    const std::optional<std::uint32_t>& current_season() const { return current_season_; }

private:
    struct CycleView;

    CycleView copy_cycle_view();
    void update_head_to_head(const CycleView& view, std::uint32_t season);
    void update_own_ladder(const CycleView& view);
    void update_player_stats(std::uint32_t season);
    void rate_last_game(std::uint32_t season);
    void update_opponent_form(std::uint32_t season);
    void resolve_history_rows(std::uint32_t season);
    bool resolve_row(const GameRow& row, std::uint32_t season, std::set<std::string>& known_ids);
    // A write the store refused for good: said once, and the results are not
    // asked for again until kRefusedStorePause has passed.
    void refused_for_good(const StoreFailure& failure);
    void write_landed() { refusal_said_.reset(); }
    bool results_paused();

    ServiceContext context_;
    // Once known it stays for the run and is never asked for again.
    std::optional<std::uint32_t> current_season_;
    ResolutionOrder resolution_;
    std::optional<std::string> refusal_said_;       // the reason of the last refusal said
    std::optional<MonotonicTime> results_paused_until_;  // after a refusal for good
};

// The start, then forever a cycle and a pause of kServicePeriod on the
// context's clock. Leaves only by an exception (a poisoned lock; the tests'
// clock).
[[noreturn]] void run_service_loop(ServiceContext context);

// The service thread's loop on one new HTTP client, the ladder settings from
// the environment, the built-in service addresses, the real clock and the
// real overlay supervisor.
[[noreturn]] void network_loop(std::string db_path, SharedLiveState live, Shared<AppSettings> settings);

}  // namespace tarvo
