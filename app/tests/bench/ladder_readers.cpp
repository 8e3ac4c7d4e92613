// Cost of the largest ladder answer, the head-to-head search page of 100
// matches: reading the body into records, and the whole count over a loopback
// connection (request, body, read, count). The matches carry the extra keys the
// service sends, which the reader skips.
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "support/fake_http_server.h"
#include "w3c/head_to_head.h"
#include "w3c/w3c_records.h"

namespace tarvo {
namespace {

// Builds one player object with the extra keys the reader has to skip (rndRace, the MMR fields,
// location, twitch, heroes). The name is the tag up to '#', so "Me#1234" gives "Me"; a tag without
// '#' makes find return npos and substr keep the whole tag.
std::string player_json(const std::string& tag, int race, bool won) {
    return R"({"battleTag":")" + tag + R"(","name":")" + tag.substr(0, tag.find('#')) + R"(","race":)" +
           std::to_string(race) + R"(,"rndRace":null,"oldMmr":1712.4,"currentMmr":1725.9,"mmrGain":13.5,"won":)" +
           (won ? "true" : "false") +
           R"(,"location":"DE","countryCode":"DE","twitch":null,"heroes":[{"id":"archmage","level":5},{"id":"paladin","level":3}]})";
}

// The page's count equals `matches`. Match i gets the id suffix 100000 + i and lasts 600 + i
// seconds, and the two teams always carry opposite won flags. With i % 3 == 0 as a loss, 100
// matches give 34 losses (i = 0, 3, …, 99) and 66 wins.
std::string search_page_json(int matches) {
    std::string body = R"({"count":)" + std::to_string(matches) + R"(,"matches":[)";
    for (int i = 0; i < matches; ++i) {
        // A comma goes before every match but the first, so the array stays valid JSON for any
        // count, including zero.
        if (i > 0) body += ",";
        bool won = i % 3 != 0;
        body += R"({"id":"65f0c0ffee)" + std::to_string(100000 + i) +
                R"(","original-ongoing-match-id":"x)" + std::to_string(i) +
                R"(","mapName":"Concealed Hill","map":"concealedhill","gameMode":1,"gateWay":20,"season":18,)" +
                R"("durationInSeconds":)" + std::to_string(600 + i) +
                R"(,"startTime":"2024-03-01T20:00:00+00:00","endTime":"2024-03-01T20:10:00+00:00","serverInfo":)" +
                R"({"provider":"BNET","name":"Europe","nodeId":7,"location":"eu"},"teams":[{"players":[)" +
                player_json("Me#1234", 1, won) + R"(],"won":)" + (won ? "true" : "false") + R"(},{"players":[)" +
                player_json("Them#5678", 2, !won) + R"(],"won":)" + (won ? "false" : "true") + "}]}";
    }
    return body + "]}";
}

// The body is built once, before the loop, so only parse_match_search_json is timed.
void BM_ReadSearchPage100(benchmark::State& state) {
    const std::string body = search_page_json(100);
    for (auto _ : state) {
        Result<MatchSearch> page = parse_match_search_json(body);
        if (!page) state.SkipWithError(page.error().c_str());
        benchmark::DoNotOptimize(page);
    }
    // kIsRate divides the iteration count by the elapsed time, which turns it into pages read per
    // second.
    state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = static_cast<double>(body.size());
    // The total bytes read let the report show a bytes-per-second figure beside the time.
    state.SetBytesProcessed(static_cast<std::int64_t>(body.size()) * state.iterations());
}

void BM_HeadToHeadOverLoopback(benchmark::State& state) {
    http_global_init();
    FakeHttpServer server;
    FakeHttpReply reply;
    reply.body = search_page_json(100);
    // The registered path writes each '#' of the tags as %23 and carries gateway 20, season 18 and
    // pageSize 100. It has to equal the request that fetch_head_to_head makes for these tags and
    // this season.
    server.reply("/api/matches/search?playerId=Me%231234&gateway=20&season=18&offset=0&pageSize=100&opponentId=Them%235678",
                 reply);
    W3cConfig config;
    config.api_base = server.base_url() + "/api";
    // The client sits in the config and lives across all iterations, so each count after the first
    // can reuse its connection to the loopback server.
    config.client = std::make_shared<HttpClient>();
    for (auto _ : state) {
        std::optional<HeadToHeadRecord> record = fetch_head_to_head(config, "Me#1234", "Them#5678", 18);
        // Each match of the page counts as a win or a loss, so a complete count gives 66 + 34 =
        // 100. Any other sum, or no record at all, means the request or the count failed.
        if (!record || record->wins + record->losses != 100) state.SkipWithError("head-to-head count failed");
        benchmark::DoNotOptimize(record);
    }
    config.client.reset();  // closes the connection so that the server stops at once
    state.counters["counts_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace
}  // namespace tarvo

int main(int argc, char** argv) {
    // A brief run for the test script: a few iterations prove it works.
    bool quick = std::getenv("TARVO_BENCH_QUICK") != nullptr;
    auto* read = benchmark::RegisterBenchmark("BM_ReadSearchPage100", tarvo::BM_ReadSearchPage100);
    auto* fetch = benchmark::RegisterBenchmark("BM_HeadToHeadOverLoopback", tarvo::BM_HeadToHeadOverLoopback);
    // Wall time is measured because most of each iteration is spent waiting on the loopback
    // server, not in this thread's CPU.
    fetch->UseRealTime();
    // With TARVO_BENCH_QUICK set, fixed iteration counts replace the library's automatic choice.
    if (quick) {
        read->Iterations(50);
        fetch->Iterations(20);
    }
    // Initialize reads the command-line flags. It runs after the registrations, so flags such as a
    // benchmark filter apply to both of them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
