/*
 * Implements the raw loopback clients. LoopbackSocket owns one connected descriptor, writes whole
 * byte strings, and reads until the peer closes or stays silent; both reading methods share one
 * poll-and-recv loop that either keeps the bytes or only counts them. raw_exchange opens a fresh
 * socket for each request, and raw_status and raw_body split the answer text. StalledClients opens
 * all its sockets in the constructor and runs a sender thread over the slow ones until the
 * destructor sets stop_ and joins it.
 */
#include "support/raw_http.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo::test {

// SOCK_CLOEXEC keeps the descriptor from being inherited by programs started through exec.
LoopbackSocket::LoopbackSocket(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // The descriptor is closed before throwing because no destructor runs for an object whose
    // constructor throws.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        throw std::runtime_error("connect failed");
    }
}

// The moved-from object is left holding -1, so its destructor closes nothing; the vectors in
// StalledClients rely on this when they move sockets while growing.
LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LoopbackSocket::~LoopbackSocket() {
    if (fd_ >= 0) ::close(fd_);
}

bool LoopbackSocket::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE
        // in the test process.
        ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        // A partial send is not a failure: the loop drops the bytes that were sent and sends the
        // rest.
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

namespace {

// Calls `take` with each piece read until the peer closes or falls silent.
template <class Take>
void read_until_close(int fd, int timeout_ms, Take take) {
    // One 64 KiB stack buffer is reused for every read, so memory stays flat however much arrives.
    char buffer[64 * 1024];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // The timeout covers each wait, not the whole read. With 10000 ms, a peer that sends
        // something every 5 s keeps this loop reading.
        int polled = ::poll(&ready, 1, timeout_ms);
        if (polled < 0 && errno == EINTR) continue;
        // A timeout (0) and a poll error both end the read just as a close does, and the caller
        // cannot tell them apart.
        if (polled <= 0) return;
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        // recv returns 0 when the peer closes in order.
        if (got <= 0) return;
        take(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::string LoopbackSocket::receive_until_close(int timeout_ms) {
    std::string bytes;
    read_until_close(fd_, timeout_ms, [&](const char* data, std::size_t size) { bytes.append(data, size); });
    return bytes;
}

std::uint64_t LoopbackSocket::drain(int timeout_ms) {
    std::uint64_t count = 0;
    read_until_close(fd_, timeout_ms, [&](const char*, std::size_t size) { count += size; });
    return count;
}

std::string raw_exchange(std::uint16_t port, std::string_view request) {
    LoopbackSocket socket(port);
    // When the send fails, the answer is empty, and raw_status turns an empty answer into 0.
    if (!socket.send_all(request)) return {};
    return socket.receive_until_close();
}

int raw_status(std::string_view answer) {
    // The length check keeps substr(9, 3) inside the answer. For example, "HTTP/1.1 404 Not Found"
    // has "404" at positions 9 to 11, giving 404.
    if (!answer.starts_with("HTTP/1.") || answer.size() < 12) return 0;
    return std::stoi(std::string(answer.substr(9, 3)));
}

std::string raw_body(std::string_view answer) {
    // The body is everything after the first blank line, so "...\r\n\r\nok" gives "ok". An answer
    // with no blank line gives an empty body.
    std::size_t end = answer.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string() : std::string(answer.substr(end + 4));
}

std::size_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    // The first field of statm is the total size and the second is resident pages. If the file
    // cannot be read, both stay 0 and the result is 0.
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

StalledClients::StalledClients(std::uint16_t port, std::size_t idle, std::size_t slow) {
    for (std::size_t i = 0; i < idle; ++i) idle_.emplace_back(port);
    for (std::size_t i = 0; i < slow; ++i) {
        slow_.emplace_back(port);
        // Only the request line and one header are sent, with no closing blank line, so the
        // request never completes.
        slow_.back().send_all("GET /overlay/data HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    sender_ = std::thread([this] {
        for (int line = 0; !stop_; ++line) {
            // Each round sends one header named after the round number: "X-Slow-0: 1", then
            // "X-Slow-1: 1", and so on. send_all's result is ignored, so a socket the server has
            // dropped simply fails.
            for (LoopbackSocket& socket : slow_) socket.send_all("X-Slow-" + std::to_string(line) + ": 1\r\n");
            // Ten 100 ms ticks make about one second between lines while letting the destructor's
            // stop take effect within roughly 100 ms.
            for (int tick = 0; tick < 10 && !stop_; ++tick) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
}

StalledClients::~StalledClients() {
    // The flag must be set before join; otherwise the thread never leaves its loop and join blocks
    // forever.
    stop_ = true;
    sender_.join();
}

}  // namespace tarvo::test
