// Loopback ports for tests and benchmarks that run servers.
#pragma once

#include <cstdint>

namespace tarvo::test {

// A port that nothing listens on at the moment (the kernel's pick, released).
std::uint16_t free_loopback_port();

// A port p below the kernel's ephemeral range with p and p + 1 both free at
// the moment. A test that needs p + 1 free later takes it there: the ephemeral
// range is where other tests' client connections take their local ports.
std::uint16_t free_loopback_port_pair();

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
