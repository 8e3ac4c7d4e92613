/*
 * Resolves the host and port to candidate addresses and tries each in the resolver's order until
 * one socket binds and listens, returning its descriptor; the unique_ptr frees the address list on
 * every return.
 */
#include "overlay_http/loopback_listener.h"

#include <cerrno>
#include <memory>
#include <system_error>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo {

namespace {

struct AddressListFree {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

}  // namespace

Result<int> bind_listener(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, and AI_NUMERICSERV keeps the resolver from doing a service
    // lookup.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (resolved != 0) return make_error(::gai_strerror(resolved));
    std::unique_ptr<addrinfo, AddressListFree> addresses(found);

    std::string last_error = "could not resolve to any address";
    for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
        // The listener is non-blocking and is not inherited across exec; a failed socket only
        // moves the loop on to the next address.
        int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->ai_protocol);
        if (fd < 0) {
            last_error = std::system_category().message(errno);
            continue;
        }
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, address->ai_addr, address->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) return fd;
        // errno is read before close can change it, and only the last failure's text is kept for
        // the error.
        last_error = std::system_category().message(errno);
        ::close(fd);
    }
    return make_error(last_error);
}

}  // namespace tarvo
