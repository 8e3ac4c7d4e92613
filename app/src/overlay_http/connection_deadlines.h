// The open connections of one overlay server and how long each has had to
// bring its request. A local program can open connections that never finish a
// request (idle, or one header byte now and then, which renews any idle
// time-out); this closes them after a fixed time, and makes room for a new
// connection on a full server by closing another.
//
// The server library owns the connections and calls these members from its
// threads; one mutex guards the table. A connection is closed here only by
// shutting its socket down, which the library's own thread then sees as a
// closed peer and closes. The library reports a connection closed before it
// closes the descriptor, so a descriptor is never touched after closed().
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <unordered_map>

namespace tarvo {

class ConnectionDeadlines {
public:
    using Clock = std::chrono::steady_clock;

    // At most `keep_open` connections stay open; a request (its head and any
    // body) must arrive within `request_time` of the moment its connection
    // became ready for it.
    ConnectionDeadlines(std::size_t keep_open, Clock::duration request_time);

    // A connection accepted at `now`, waiting for its first request. Past
    // `keep_open`, one connection is shut down for room: the oldest of those
    // still waiting for their first request (idle or trickling), else the
    // oldest being answered (a client that does not read its answer), else
    // the oldest kept alive for its next request. So a browser that polls on a
    // kept-alive connection keeps it while connections that bring no request,
    // or take no answer, replace each other. One that cannot be tracked is
    // shut down.
    void opened(const void* connection, int fd, Clock::time_point now);
    // Its request has arrived whole: it is answered now, and no deadline runs.
    void answering(const void* connection, Clock::time_point now);
    // Its answer is done at `now`: it waits for the next request.
    void waiting(const void* connection, Clock::time_point now);
    // The library closes it.
    void closed(const void* connection);

    // Shuts down every waiting connection whose request is late at `now`.
    void shut_down_late(Clock::time_point now);

    // Connections tracked and not shut down.
    std::size_t open_count() const;

private:
    struct Tracked {
        int fd = -1;
        Clock::time_point since;  // when it began to wait, or to be answered
        bool answering = false;
        bool answered_before = false;  // an answer of it was sent
        bool shut = false;
    };

    Tracked* find(const void* connection);  // none when not tracked
    void shut_down(Tracked& tracked);
    // The connection to close for room, in the order of opened(); never `spared`.
    Tracked* first_to_close(const void* spared);

    const std::size_t keep_open_;
    const Clock::duration request_time_;
    mutable std::mutex mutex_;
    std::unordered_map<const void*, Tracked> connections_;
    std::size_t shut_count_ = 0;
};

}  // namespace tarvo
