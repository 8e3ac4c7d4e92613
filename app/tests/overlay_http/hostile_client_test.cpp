// The servers against clients that do not play by the rules: many idle or
// slow connections, floods of headers, many ranges, foreign Host names and
// large files asked for in parallel.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <string>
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

std::string get_request(const std::string& path, const std::string& host_line) {
    return "GET " + path + " HTTP/1.1\r\n" + host_line + "Connection: close\r\n\r\n";
}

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

}  // namespace
}  // namespace tarvo
