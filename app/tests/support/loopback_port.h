// Loopback ports for tests and benchmarks that run servers.
#pragma once

#include <cstdint>

namespace tarvo::test {

// A port that nothing listens on at the moment (the kernel's pick, released).
std::uint16_t free_loopback_port();

// A listening socket that holds a loopback port until destroyed.
class PortHolder {
public:
    PortHolder();
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    ~PortHolder();
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace tarvo::test
