// Raw loopback HTTP clients for the server tests and benchmarks: requests as
// exact bytes, connections that stay idle or send slowly, and the process's
// resident memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test {

// A connected TCP socket to 127.0.0.1; closed when destroyed. Throws
// std::runtime_error when the connection fails.
class LoopbackSocket {
public:
    explicit LoopbackSocket(std::uint16_t port);
    LoopbackSocket(LoopbackSocket&& other) noexcept;
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    ~LoopbackSocket();

    int fd() const { return fd_; }
    // False when the peer has closed or reset the connection.
    bool send_all(std::string_view bytes);
    // Everything until the peer closes, or until `timeout_ms` pass without data.
    std::string receive_until_close(int timeout_ms = 10000);
    // Reads and counts bytes until the peer closes; nothing is kept.
    std::uint64_t drain(int timeout_ms = 10000);

private:
    int fd_ = -1;
};

// Sends `request` on a fresh connection and returns all that came back.
std::string raw_exchange(std::uint16_t port, std::string_view request);

// The status code of a raw answer ("HTTP/1.1 200 OK..." -> 200), 0 for none.
int raw_status(std::string_view answer);
// The body of a raw answer: what follows the first empty line.
std::string raw_body(std::string_view answer);

// Resident memory of this process, in bytes.
std::size_t resident_bytes();

// Connections that hold a server's attention without finishing a request:
// `idle` that only connect, and `slow` that send one header line each second
// after the request line. All stay open until this is destroyed.
class StalledClients {
public:
    StalledClients(std::uint16_t port, std::size_t idle, std::size_t slow);
    StalledClients(const StalledClients&) = delete;
    StalledClients& operator=(const StalledClients&) = delete;
    ~StalledClients();

private:
    std::vector<LoopbackSocket> idle_;
    std::vector<LoopbackSocket> slow_;
    std::atomic<bool> stop_{false};
    std::thread sender_;
};

}  // namespace tarvo::test
