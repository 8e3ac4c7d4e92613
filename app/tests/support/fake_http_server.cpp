#include "support/fake_http_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>

#include "common/text.h"

namespace tarvo {

FakeHttpReply FakeHttpReply::redirect(int status, std::string location) {
    FakeHttpReply reply;
    reply.status = status;
    // With an empty content_type, answer() puts the empty body in res.body directly, so a redirect
    // goes out without a Content-Type.
    reply.content_type.clear();
    reply.headers.push_back({"Location", std::move(location)});
    return reply;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // Headers are searched in the order received, so a repeated header gives its first value.
        if (ascii_equal_ignore_case(key, name)) return value;
    }
    return std::nullopt;
}

FakeHttpServer::FakeHttpServer() {
    // The library's default SO_REUSEPORT would let a second server share a busy port.
    server_.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // Idle kept-alive connections close after one second.
    server_.set_keep_alive_timeout(1);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
    // The pattern ".*" matches every path, so every target reaches answer(), which does its own
    // exact lookup and gives 404 for anything not configured.
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Put(".*", handler);
    server_.Patch(".*", handler);
    server_.Delete(".*", handler);
    server_.Options(".*", handler);
    // The library picks a free port and returns it, or a negative value when binding fails.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ < 0) throw std::runtime_error("the fake http server could not bind to 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the listen loop runs would be lost.
    while (!server_.is_running()) std::this_thread::yield();
}

FakeHttpServer::~FakeHttpServer() {
    {
        // stopping_ is set under the lock so that a handler waiting in answer() cannot miss the
        // change between its check and its wait.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stopping_changed_.notify_all();
    // Handlers are woken before the server stops, so the join does not wait on a handler still
    // parked for a never_answer reply.
    server_.stop();
    thread_.join();
}

void FakeHttpServer::answer(const httplib::Request& req, httplib::Response& res) {
    // The request is copied before Accept-Encoding is removed, so the recorded headers still show
    // it.
    RecordedRequest recorded{req.method, req.target, FakeHeaders(req.headers.begin(), req.headers.end()), req.body,
                             req.remote_port};
    // Answers must go out byte for byte as canned: the library would compress
    // them for a client that accepts compression.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");

    // This lock guards requests_ and replies_ against the test thread and other connection
    // threads.
    std::unique_lock<std::mutex> lock(mutex_);
    requests_.push_back(std::move(recorded));
    auto found = replies_.find(req.target);
    if (found == replies_.end()) {
        res.status = 404;
        return;
    }
    Sequence& sequence = found->second;
    // The index stops at the last reply: with three replies, requests 1 to 3 get replies 0, 1 and
    // 2, and every later request gets reply 2 again. reply_sequence rejects empty sequences, so
    // size() - 1 never wraps. The reply is copied so it stays valid after the unlock even if the
    // test replaces the sequence.
    FakeHttpReply reply = sequence.replies[std::min(sequence.served, sequence.replies.size() - 1)];
    ++sequence.served;
    if (reply.never_answer) {
        // The wait releases the mutex while blocked, so other requests and test calls go on. It
        // returns only once the destructor sets stopping_.
        stopping_changed_.wait(lock, [this] { return stopping_; });
        return;
    }
    // Unlocked first, so before_answer can call requests() or reply() without deadlocking on the
    // non-recursive mutex.
    lock.unlock();
    if (reply.before_answer) reply.before_answer();
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    // These answers have no body; bytes sent after one would be read as the next answer.
    if (reply.status == 204 || reply.status == 304) return;
    if (reply.body_pieces) {
        res.set_chunked_content_provider(reply.content_type, [this, pieces = reply.body_pieces](
                                                                 std::size_t, httplib::DataSink& sink) {
            // Checked on every call, so an endless piece stream ends when the server is destroyed.
            if (stopping()) return false;
            std::string piece = pieces();
            if (piece.empty()) {
                sink.done();
                return true;
            }
            // write() gives false once the client has gone, and that ends the stream.
            return sink.write(piece.data(), piece.size());
        });
    } else if (reply.cut_short) {
        // Example: for body "abcdef", the head says length 6 and only "abc" is sent.
        std::string half = reply.body.substr(0, reply.body.size() / 2);
        // The provider's false ends the answer early and closes the connection.
        res.set_content_provider(reply.body.size(), reply.content_type,
                                 [half](std::size_t, std::size_t, httplib::DataSink& sink) {
                                     sink.write(half.data(), half.size());
                                     return false;
                                 });
    } else if (!reply.content_type.empty()) {
        // set_content also sends the Content-Type header.
        res.set_content(reply.body, reply.content_type.c_str());
    } else {
        res.body = reply.body;
    }
}

bool FakeHttpServer::stopping() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

std::string FakeHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeHttpServer::reply(std::string target, FakeHttpReply reply) {
    reply_sequence(std::move(target), {std::move(reply)});
}

void FakeHttpServer::reply_sequence(std::string target, std::vector<FakeHttpReply> replies) {
    // The empty check keeps the index arithmetic in answer() valid.
    if (replies.empty()) throw std::invalid_argument("a reply sequence needs at least one reply");
    std::lock_guard<std::mutex> lock(mutex_);
    // Replacing a target's sequence restarts it from its first reply.
    replies_[std::move(target)] = Sequence{std::move(replies), 0};
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy is returned, so the caller can read it without holding the lock.
    return requests_;
}

}  // namespace tarvo
