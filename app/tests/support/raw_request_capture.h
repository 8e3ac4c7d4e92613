// Shows requests exactly as they arrived, for what the fake HTTP server cannot
// show (a header sent with an empty value). Answers every request with 200 and
// a fixed JSON body, one request per connection.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo {

class RawRequestCapture {
public:
    explicit RawRequestCapture(std::string body);
    ~RawRequestCapture();
    RawRequestCapture(const RawRequestCapture&) = delete;
    RawRequestCapture& operator=(const RawRequestCapture&) = delete;

    // "http://127.0.0.1:<port>"
    std::string base_url() const;
    // The request line and header lines of each request, each ending in CRLF.
    std::vector<std::string> heads() const;

private:
    void serve();

    std::string body_;
    int listen_fd_ = -1;
    int port_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
};

}  // namespace tarvo
