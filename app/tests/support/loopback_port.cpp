/*
 * Finds loopback TCP ports for tests by asking the kernel. A single port comes from binding to
 * port 0 and reading back the number assigned. An adjacent pair comes from random probing below
 * the ephemeral range, and a held port comes from keeping a listening socket open. Ports from the
 * first two are free only when checked, since their sockets are closed before returning.
 */
#include "support/loopback_port.h"

#include <random>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo::test {

namespace {

// Binds a loopback socket to a port of the kernel's choice; returns the port.
std::uint16_t bind_any_port(int fd) {
    if (fd < 0) throw std::runtime_error("socket failed");
    // SO_REUSEADDR, set just below, lets a port still in TIME_WAIT from an earlier connection be
    // bound again.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, and getsockname then reports the chosen port in network byte
    // order.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind failed");
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Whether a loopback socket can be bound to the port now.
bool can_bind(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // The socket is closed right after the trial bind, so the answer can change before the caller
    // binds.
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

}  // namespace

std::uint16_t free_loopback_port_pair() {
    // Below 32768, the start of Linux's default ephemeral range.
    constexpr std::uint16_t kFirst = 20000;
    // Candidates run from 20000 to 31999. At most p + 1 is 32000, still below 32768, and up to
    // 1000 random tries are made.
    constexpr std::uint16_t kCount = 12000;
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        auto port = static_cast<std::uint16_t>(kFirst + random() % kCount);
        if (can_bind(port) && can_bind(static_cast<std::uint16_t>(port + 1))) return port;
    }
    throw std::runtime_error("no two adjacent free loopback ports");
}

std::uint16_t free_loopback_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    std::uint16_t port = bind_any_port(fd);
    ::close(fd);
    return port;
}

// The socket stays bound and listening with a backlog of 4 until the destructor closes it, so the
// port stays held for the object's life.
PortHolder::PortHolder() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    port_ = bind_any_port(fd_);
    ::listen(fd_, 4);
}

PortHolder::~PortHolder() { ::close(fd_); }

}  // namespace tarvo::test
