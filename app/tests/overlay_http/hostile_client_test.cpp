// The servers against clients that do not play by the rules: many idle or
// slow connections, requests that trickle in, floods of headers, many ranges,
// NULs in paths, foreign Host names, large files asked for in parallel and
// files that shrink while they are sent.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "overlay_http/request_host.h"
#include "overlay_test_support.h"
#include "support/raw_http.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::free_loopback_port;
using test::OverlayServers;
using test::preset_on;
using test::preset_with_content;
using test::raw_body;
using test::raw_exchange;
using test::raw_status;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string get_request(const std::string& path, const std::string& host_line) {
    return "GET " + path + " HTTP/1.1\r\n" + host_line + "Connection: close\r\n\r\n";
}

// Reads (and drops) what the server sends until it closes the connection or
// `wait` passes; true when it closed. `received` counts the bytes.
bool read_until_closed(const test::LoopbackSocket& socket, Clock::duration wait, std::uint64_t* received = nullptr) {
    Clock::time_point end = Clock::now() + wait;
    char buffer[64 * 1024];
    for (;;) {
        auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
        pollfd ready{socket.fd(), POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return false;
        ssize_t got = ::recv(socket.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0) return true;  // the end of the stream, or a reset
        if (received != nullptr) *received += static_cast<std::uint64_t>(got);
    }
}

// A server of its own with lowered limits and one preset; aborted at the end.
struct LimitedServer {
    std::uint16_t port = free_loopback_port();
    SharedLiveState live = make_shared_guarded<LiveState>();
    Shared<AppSettings> settings = test::settings_without_presets();
    OverlayServerHandle handle;

    explicit LimitedServer(const OverlayServerLimits& limits) {
        settings->lock()->presets = {preset_on(port)};
        handle = start_overlay_server_task("127.0.0.1", OverlayHandlerState{live, settings, port}, limits);
    }
    LimitedServer(const LimitedServer&) = delete;
    LimitedServer& operator=(const LimitedServer&) = delete;
    ~LimitedServer() { handle.abort(); }
};

const std::string kRequestLine = "GET /overlay/data HTTP/1.1\r\nHost: 127.0.0.1\r\n";

TEST(LoopbackHost, OnlyNamesOfThisMachine) {
    const std::pair<std::optional<std::string_view>, bool> cases[] = {
        {"127.0.0.1", true},          {"127.0.0.1:4140", true},     {"localhost", true},
        {"LOCALHOST", true},          {"LocalHost:80", true},       {"[::1]", true},
        {"[::1]:4140", true},         {std::nullopt, false},        {"", false},
        {"x", false},                 {"evil.example:4140", false}, {"localhost.evil.example", false},
        {"127.0.0.1.nip.io", false},  {"[::1]x", false},            {"[::1", false},
        {"127.0.0.2", false},         {" localhost", false},
    };
    for (auto [host, loopback] : cases) EXPECT_EQ(is_loopback_host(host), loopback) << host.value_or("(absent)");
}

TEST(OverlayServerHostile, ForeignHostIsRefusedWithAnEmpty403) {
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    servers.serve({preset_on(port)});
    const std::string own = std::to_string(port);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (std::string host_line : {"Host: x\r\n", "Host: evil.example:4140\r\n", ""}) {
        for (const char* path : {"/overlay", "/overlay/data", "/missing"}) {
            std::string answer = raw_exchange(port, get_request(path, host_line));
            EXPECT_EQ(raw_status(answer), 403) << host_line << path;
            EXPECT_EQ(raw_body(answer), "") << host_line << path;
        }
    }
    for (std::string host_line : {"Host: 127.0.0.1:" + own + "\r\n", std::string("Host: LOCALHOST\r\n"),
                                  "Host: localhost:" + own + "\r\n"}) {
        EXPECT_EQ(raw_status(raw_exchange(port, get_request("/overlay", host_line))), 200) << host_line;
        EXPECT_EQ(raw_status(raw_exchange(port, get_request("/overlay/data", host_line))), 200) << host_line;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no line per request
}

TEST(OverlayServerHostile, IdleAndSlowConnectionsLeaveAPollAnswered) {
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    servers.serve({preset_on(port)});
    test::StalledClients stalled(port, 1000, 40);
    httplib::Result answer = test::http_get(port, "/overlay/data");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
}

// A byte a second renews any idle time-out; the request deadline counts from
// the connection's start, or from its last answer on a kept-alive connection.
TEST(OverlayServerHostile, TricklingRequestsAreClosedAtTheirDeadline) {
    LimitedServer server({.max_connections = 16, .request_deadline = milliseconds(2000), .idle_timeout_seconds = 5});
    std::vector<test::LoopbackSocket> tricklers;
    for (int i = 0; i < 2; ++i) {
        tricklers.emplace_back(server.port);
        ASSERT_TRUE(tricklers.back().send_all(kRequestLine + "X-Slow: "));
    }
    // Answered once, then kept alive and trickling.
    tricklers.emplace_back(server.port);
    ASSERT_EQ(test::get_kept_alive(tricklers.back()), 200);
    ASSERT_TRUE(tricklers.back().send_all(kRequestLine + "X-Slow: "));

    std::vector<int> closed_after(tricklers.size(), 0);  // seconds, 0 while open
    for (int second = 1; second <= 5; ++second) {
        for (std::size_t i = 0; i < tricklers.size(); ++i) {
            if (closed_after[i] != 0) continue;
            tricklers[i].send_all("a");
            if (read_until_closed(tricklers[i], milliseconds(1000) / tricklers.size())) closed_after[i] = second;
        }
    }
    for (std::size_t i = 0; i < tricklers.size(); ++i) {
        EXPECT_GE(closed_after[i], 2) << i;  // not before the deadline
        EXPECT_LE(closed_after[i], 3) << i;  // nor long after it
    }
}

// Past the limit connections that bring no request are closed for newcomers,
// the oldest first: the idle ones opened first, then the oldest trickling one
// for a new poll. A poller's kept-alive connection stays.
TEST(OverlayServerHostile, AFullServerClosesItsOldestConnectionsWithoutARequestForAPoll) {
    constexpr std::size_t kLimit = 16;
    LimitedServer server({.max_connections = kLimit, .request_deadline = milliseconds(3000), .idle_timeout_seconds = 5});
    test::LoopbackSocket kept_alive(server.port);
    ASSERT_EQ(test::get_kept_alive(kept_alive), 200);
    // With the kept-alive one these fill the limit; the trickling ones then
    // take the place of the idle ones.
    std::vector<test::LoopbackSocket> idle;
    for (std::size_t i = 0; i + 1 < kLimit; ++i) idle.emplace_back(server.port);
    std::this_thread::sleep_for(milliseconds(200));  // all taken in before the next ones come
    std::vector<test::LoopbackSocket> trickling;
    for (std::size_t i = 0; i + 1 < kLimit; ++i) {
        trickling.emplace_back(server.port);
        trickling.back().send_all(kRequestLine + "X-Slow: ");
        if (i == 0) std::this_thread::sleep_for(milliseconds(200));  // the oldest of them
    }
    std::this_thread::sleep_for(milliseconds(200));  // all taken in before the poll

    httplib::Client client("127.0.0.1", server.port);
    client.set_connection_timeout(3);
    client.set_read_timeout(3);  // the request deadline: the poll is not left to wait for it
    httplib::Result poll = client.Get("/overlay/data");
    ASSERT_TRUE(poll) << httplib::to_string(poll.error());
    EXPECT_EQ(poll->status, 200);

    for (std::size_t i = 0; i < idle.size(); ++i) EXPECT_TRUE(read_until_closed(idle[i], milliseconds(1000))) << i;
    EXPECT_TRUE(read_until_closed(trickling[0], milliseconds(1000)));
    for (std::size_t i = 1; i < trickling.size(); ++i) EXPECT_FALSE(read_until_closed(trickling[i], milliseconds(0))) << i;
    EXPECT_EQ(test::get_kept_alive(kept_alive), 200);
}

TEST(OverlayServerHostile, NulInTheDecodedPathGetsTheEmpty404) {
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    servers.serve({preset_with_content(port, "images", "/nowhere/a.png")});
    for (const char* path : {"/overlay%00/data", "/overlay/data%00x", "/overlay%00", "/overlay/image/0%00",
                             "/overlay/icon/hfoo%00", "/overlay/sound/win%00/0", "/%00"}) {
        std::string answer = raw_exchange(port, get_request(path, "Host: 127.0.0.1\r\n"));
        EXPECT_EQ(raw_status(answer), 404) << path;
        EXPECT_EQ(raw_body(answer), "") << path;
        answer = raw_exchange(port, "POST " + std::string(path) +
                                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(raw_status(answer), 404) << "POST " << path;
    }
    // The query is not the path.
    EXPECT_EQ(raw_status(raw_exchange(port, get_request("/overlay/data?x=%00", "Host: 127.0.0.1\r\n"))), 200);
}

TEST(OverlayServerHostile, HeaderFloodIsRefusedWithinAMemoryCap) {
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    servers.serve({preset_on(port)});
    std::size_t before = test::resident_bytes();

    test::LoopbackSocket flood(port);
    ASSERT_TRUE(flood.send_all("GET /overlay/data HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    const std::string line = "X-Flood: " + std::string(1000, 'a') + "\r\n";
    std::size_t sent = 0;
    while (sent < (64u << 20) && flood.send_all(line)) {
        sent += line.size();
        pollfd ready{flood.fd(), POLLIN, 0};
        if (::poll(&ready, 1, 0) > 0) break;  // answered: the cap is reached
    }
    std::string answer = flood.receive_until_close();
    // The server stops reading past its cap and closes the connection; lines
    // still in flight then reset it, which can discard the 431 before it is read.
    EXPECT_LT(sent, std::size_t{16} << 20);  // what the socket buffers took before the close
    EXPECT_TRUE(answer.empty() || raw_status(answer) == 431) << answer.substr(0, 100);
    EXPECT_LT(test::resident_bytes() - std::min(before, test::resident_bytes()), std::size_t{16} << 20);

    httplib::Result after = test::http_get(port, "/overlay/data");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

TEST(OverlayServerHostile, ManyRangesGetTheWholeFileOnce) {
    test::TempDir dir;
    std::string bytes(1u << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    std::ofstream(dir.file("big.png"), std::ios::binary) << bytes;
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    servers.serve({preset_with_content(port, "images", dir.file("big.png"))});

    std::string ranges = "bytes=0-";
    for (int i = 1; i < 1000; ++i) ranges += ",0-";
    std::string answer = raw_exchange(
        port, "GET /overlay/image/0 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + ranges + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(raw_status(answer), 200);
    EXPECT_EQ(raw_body(answer), bytes);
    EXPECT_EQ(answer.find("Content-Range"), std::string::npos);
}

TEST(OverlayServerHostile, LargeFileToParallelClientsIsNotHeldInMemory) {
    test::TempDir dir;
    constexpr std::uint64_t kSize = 64u << 20;
    {
        int fd = ::open(dir.file("big.ogg").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize)), 0);
        ::close(fd);
    }
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    servers.serve({preset_with_content(port, "sounds", dir.file("big.ogg"))});
    std::size_t before = test::resident_bytes();

    std::vector<std::future<std::uint64_t>> clients;
    for (int i = 0; i < 32; ++i) {
        clients.push_back(std::async(std::launch::async, [port] {
            test::LoopbackSocket socket(port);
            socket.send_all("GET /overlay/sound/win/0 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
            return socket.drain();
        }));
    }
    std::size_t peak = before;
    for (auto& client : clients) {
        EXPECT_GT(client.get(), kSize);  // the headers and the whole file
        peak = std::max(peak, test::resident_bytes());
    }
    EXPECT_LT(peak - before, std::size_t{256} << 20);
}

// Bytes the kernel holds unacknowledged on each established connection whose
// local port is `port` (the server's end), from this namespace's TCP table.
std::vector<std::uint64_t> server_send_queues(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    std::vector<std::uint64_t> queues;
    while (std::getline(table, line)) {
        unsigned local_port = 0;
        unsigned state = 0;
        unsigned long long tx_queue = 0;
        if (std::sscanf(line.c_str(), " %*d: %*x:%x %*x:%*x %x %llx", &local_port, &state, &tx_queue) != 3) continue;
        if (local_port == port && state == 1) queues.push_back(tx_queue);
    }
    return queues;
}

// A client that asks for a large file and never reads makes the server queue
// only a little beyond what its own receive window takes.
TEST(OverlayServerHostile, ANeverReadingClientLeavesLittleQueuedInTheKernel) {
    test::TempDir dir;
    std::ofstream(dir.file("big.ogg")).close();
    ASSERT_EQ(::truncate(dir.file("big.ogg").c_str(), 32 << 20), 0);
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    servers.serve({preset_with_content(port, "sounds", dir.file("big.ogg"))});
    std::vector<test::LoopbackSocket> clients;
    for (int i = 0; i < 8; ++i) {
        clients.emplace_back(port);
        ASSERT_TRUE(clients.back().send_all("GET /overlay/sound/win/0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    }
    std::this_thread::sleep_for(milliseconds(500));  // the time the server needs to fill what it may
    std::vector<std::uint64_t> queues = server_send_queues(port);
    ASSERT_EQ(queues.size(), clients.size());
    for (std::uint64_t queued : queues) EXPECT_LT(queued, std::uint64_t{256} << 10);
}

// A file that shrinks while it is sent cannot give the length announced: the
// answer ends at once, and the next request gets the short file whole.
TEST(OverlayServerHostile, AFileThatShrinksWhileSentEndsItsAnswer) {
    test::TempDir dir;
    const std::string path = dir.file("long.ogg");
    std::string head(1u << 20, '\0');
    for (std::size_t i = 0; i < head.size(); ++i) head[i] = static_cast<char>(i * 13);
    std::ofstream(path, std::ios::binary) << head;
    ASSERT_EQ(::truncate(path.c_str(), 48 << 20), 0);
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();
    servers.serve({preset_with_content(port, "sounds", path)});

    test::LoopbackSocket client(port);
    ASSERT_TRUE(client.send_all("GET /overlay/sound/win/0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // Only the headers and a first piece are read before the file shrinks.
    std::string start;
    char piece[4096];
    while (start.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = ::recv(client.fd(), piece, sizeof piece, 0);
        ASSERT_GT(got, 0);
        start.append(piece, static_cast<std::size_t>(got));
    }
    ASSERT_NE(start.find("Content-Length: 50331648\r\n"), std::string::npos) << start.substr(0, 200);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(head.size())), 0);

    std::uint64_t received = start.size();
    EXPECT_TRUE(read_until_closed(client, milliseconds(1000), &received));
    EXPECT_LT(received, std::uint64_t{48} << 20);

    httplib::Result again = test::http_get(port, "/overlay/sound/win/0");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_TRUE(again->body == head) << again->body.size();
}

}  // namespace
}  // namespace tarvo
