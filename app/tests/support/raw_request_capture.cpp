/*
 * Runs a single-threaded HTTP listener on a kernel-chosen loopback port that records each
 * request's head and answers with the fixed body. The constructor binds and starts the thread.
 * serve accepts connections one at a time until accept fails, and the destructor shuts the
 * listening socket down to cause that failure, then joins. heads_ is written by the serve thread
 * and read through heads() under mutex_.
 */
#include "support/raw_request_capture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tarvo {

RawRequestCapture::RawRequestCapture(std::string body) : body_(std::move(body)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, and getsockname then reads that port back into
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listen_fd_, 8) != 0 || getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listen_fd_ >= 0) close(listen_fd_);
        throw std::runtime_error("the raw request capture could not listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, once port_ is set and the socket is listening.
    thread_ = std::thread([this] { serve(); });
}

RawRequestCapture::~RawRequestCapture() {
    shutdown(listen_fd_, SHUT_RDWR);  // wakes the blocked accept
    thread_.join();
    // The socket is closed only after the join, so serve never calls accept on a closed
    // descriptor.
    close(listen_fd_);
}

std::string RawRequestCapture::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> RawRequestCapture::heads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heads_;
}

void RawRequestCapture::serve() {
    for (;;) {
        int connection = accept(listen_fd_, nullptr, nullptr);
        if (connection < 0) return;
        std::string received;
        char buffer[4096];
        // Reading stops at the blank line that ends the head, at 64 KiB, or when the client closes
        // or fails.
        while (received.find("\r\n\r\n") == std::string::npos && received.size() < 65536) {
            ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t end = received.find("\r\n\r\n");
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The stored head ends with the last header's CRLF and leaves out the blank line. "GET
            // / HTTP/1.1\r\nA: \r\n\r\n" is kept as "GET / HTTP/1.1\r\nA: \r\n". Without a blank
            // line, everything received is kept.
            heads_.push_back(end == std::string::npos ? received : received.substr(0, end + 2));
        }
        // Connection: close, together with closing right after the send, limits each connection to
        // one request.
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
        send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(connection);
    }
}

}  // namespace tarvo
