// A loopback HTTP server for tests: bound to 127.0.0.1 on a free port, it
// answers each request target with a canned reply and records every request.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

namespace tarvo {

using FakeHeaders = std::vector<std::pair<std::string, std::string>>;

struct FakeHttpReply {
    int status = 200;
    // Not sent with 204 and 304.
    std::string body;
    // Sent as Content-Type when not empty.
    std::string content_type = "application/json";
    FakeHeaders headers;
    // Send the head with the whole body's length, then half the body, then
    // close the connection.
    bool cut_short = false;
    // Accept the request and never answer it (until the server is destroyed).
    bool never_answer = false;
    // Set: in place of `body`, the body is sent chunked, one piece per call,
    // until a call gives an empty piece, the client goes or the server is
    // destroyed; pieces that are never empty make a body that never ends.
    std::function<std::string()> body_pieces;
    // Runs on the server's thread after the request is recorded and before
    // the reply goes out: a test's way to act while a client waits.
    std::function<void()> before_answer;

    static FakeHttpReply redirect(int status, std::string location);
};

struct RecordedRequest {
    std::string method;
    // Path and query exactly as sent.
    std::string target;
    FakeHeaders headers;
    std::string body;
    // The client's port: the same for requests that reused one connection.
    int remote_port = -1;

    // The first header of that name, ignoring ASCII case.
    std::optional<std::string> header(std::string_view name) const;
};

class FakeHttpServer {
public:
    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string base_url() const;

    // The reply for one request target (path and query, compared exactly);
    // any other target gets 404 with an empty body.
    void reply(std::string target, FakeHttpReply reply);
    // Replies for one target in turn, one per request; the last one repeats.
    void reply_sequence(std::string target, std::vector<FakeHttpReply> replies);

    // Every request in arrival order. Headers sent with an empty value are not
    // seen here (the library drops them); RawRequestCapture shows them.
    std::vector<RecordedRequest> requests() const;

private:
    void answer(const httplib::Request& req, httplib::Response& res);
    bool stopping() const;

    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable stopping_changed_;
    bool stopping_ = false;
    struct Sequence {
        std::vector<FakeHttpReply> replies;
        std::size_t served = 0;
    };
    std::map<std::string, Sequence> replies_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace tarvo
