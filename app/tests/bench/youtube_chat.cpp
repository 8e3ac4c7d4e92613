// Cost of reading YouTube's chat pages: scraping the initial data out of a
// 2 MB chat page and parsing it, beside a plain parse of the same JSON text
// (the scrape should add little to the parse), and reading one 40-message
// answer of the live-chat endpoint into a batch, and a 2,000-message answer
// (about 1 MB, the largest an honest poll brings) read alone and fetched over
// a loopback connection.
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "support/fake_http_server.h"
#include "support/youtube_pages.h"
#include "youtube/chat_poll.h"
#include "youtube/page_scan.h"

namespace tarvo {
namespace {

constexpr std::size_t kPageBytes = 2u << 20;

// Chat actions with the site's usual noise, braces and escaped quotes in their
// strings, and text outside ASCII.
std::string chat_action(int i) {
    return test::text_message_action("ChwKGkNJ" + std::to_string(100000 + i), "@viewer" + std::to_string(i % 300),
                                     "gg {wp} \\\"nice\\\" push " + std::to_string(i) + " — привет 🔥",
                                     "UCx" + std::to_string(i % 300), i % 7 == 0 ? std::vector<std::string>{"Member (1 year)"}
                                                                                  : std::vector<std::string>{});
}

struct ChatPage {
    std::string page;
    std::string json;  // the initial data, as embedded
};

ChatPage synthetic_chat_page() {
    std::string json = R"({"responseContext":{"serviceTrackingParams":[{"service":"CSI","params":[]}]},)"
                       R"("contents":{"liveChatRenderer":{"continuations":[{"invalidationContinuationData":)"
                       R"({"timeoutMs":10000,"continuation":"0ofMyANhGlhDaWtxSndvWVZVTk9hRlI"}}],"actions":[)";
    std::string head = R"(<!DOCTYPE html><html><head><script>ytcfg.set({"INNERTUBE_API_KEY":"AIzaSyKey",)"
                       R"("INNERTUBE_CONTEXT_CLIENT_VERSION":"2.20250101.01.00"});</script></head><body>)"
                       R"(<script>window["ytInitialData"] = )";
    std::string tail = R"(;</script><script>var other = {"a":"}"};</script></body></html>)";
    for (int i = 0; head.size() + json.size() + tail.size() < kPageBytes; ++i) {
        if (i > 0) json += ",";
        json += chat_action(i);
    }
    json += "]}}}";
    return {head + json + tail, json};
}

void BM_ChatPageScrapeAndParse(benchmark::State& state) {
    const ChatPage page = synthetic_chat_page();
    for (auto _ : state) {
        std::optional<nlohmann::json> data = extract_initial_data(page.page);
        if (!data) state.SkipWithError("no initial data");
        benchmark::DoNotOptimize(data);
    }
    state.counters["page_bytes"] = static_cast<double>(page.page.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(page.page.size()) * state.iterations());
}

void BM_ChatPagePlainParse(benchmark::State& state) {
    const ChatPage page = synthetic_chat_page();
    for (auto _ : state) {
        Result<nlohmann::json> data = parse_youtube_json(page.json);
        if (!data) state.SkipWithError(data.error().c_str());
        benchmark::DoNotOptimize(data);
    }
    state.counters["json_bytes"] = static_cast<double>(page.json.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(page.page.size()) * state.iterations());
}

std::string answer_of(int messages) {
    std::vector<std::string> actions;
    for (int i = 0; i < messages; ++i) actions.push_back(chat_action(i));
    return test::live_chat_answer(actions);
}

void BM_ReadAnswer(benchmark::State& state) {
    const std::string body = answer_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Result<ChatAnswer> answer = read_live_chat_answer(body);
        if (!answer || answer->batch.messages.size() != 40) state.SkipWithError("answer not read");
        benchmark::DoNotOptimize(answer);
    }
    state.counters["body_bytes"] = static_cast<double>(body.size());
}

void BM_Poll2000OverLoopback(benchmark::State& state) {
    http_global_init();
    FakeHttpServer server;
    server.reply(std::string(test::kPollTarget), test::json_reply(answer_of(2000)));
    LiveChat chat{"liveVideo01", "KEY123", "2.20250101.01.00", "TOKEN0",
                  std::make_shared<HttpClient>(youtube_client_options()), server.base_url()};
    for (auto _ : state) {
        Result<ChatBatch> batch = fetch_live_chat(chat);
        if (!batch || batch->messages.size() != 40) state.SkipWithError("poll failed");
        benchmark::DoNotOptimize(batch);
    }
    chat.client.reset();  // closes the connection so that the server stops at once
}

}  // namespace
}  // namespace tarvo

int main(int argc, char** argv) {
    // A brief run for the test script: a few iterations prove it works.
    bool quick = std::getenv("TARVO_BENCH_QUICK") != nullptr;
    auto* scrape = benchmark::RegisterBenchmark("BM_ChatPageScrapeAndParse", tarvo::BM_ChatPageScrapeAndParse);
    auto* plain = benchmark::RegisterBenchmark("BM_ChatPagePlainParse", tarvo::BM_ChatPagePlainParse);
    auto* answer = benchmark::RegisterBenchmark("BM_ReadAnswer", tarvo::BM_ReadAnswer)->Arg(40)->Arg(2000);
    auto* poll = benchmark::RegisterBenchmark("BM_Poll2000OverLoopback", tarvo::BM_Poll2000OverLoopback);
    for (auto* bench : {scrape, plain, poll}) bench->Unit(benchmark::kMillisecond);
    answer->Unit(benchmark::kMicrosecond);
    poll->UseRealTime();
    if (quick) {
        scrape->Iterations(3);
        plain->Iterations(3);
        answer->Iterations(20);
        poll->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
