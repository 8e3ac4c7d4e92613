/*
 * Tracks each connection the server library reports: its socket, its state and when that state
 * began, all under one mutex. opened() adds an entry and may shut another down to make room,
 * answering() and waiting() move it between states, and closed() drops it. shut_down_late() shuts
 * down those whose request is late at the time it is given. A shut connection stays in the table
 * until closed(), which is why open counts subtract shut_count_.
 */
#include "overlay_http/connection_deadlines.h"

#include <utility>

#include <sys/socket.h>

namespace tarvo {

ConnectionDeadlines::ConnectionDeadlines(std::size_t keep_open, Clock::duration request_time)
    : keep_open_(keep_open), request_time_(request_time) {}

void ConnectionDeadlines::opened(const void* connection, int fd, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        connections_[connection] = Tracked{fd, now};
    } catch (...) {
        ::shutdown(fd, SHUT_RDWR);  // out of memory: a connection without a deadline is not kept
        return;
    }
    // With keep_open 2 and three tracked connections, none of them shut, 3 - 0 > 2, so one
    // connection other than the new one is shut down.
    if (connections_.size() - shut_count_ <= keep_open_) return;
    if (Tracked* victim = first_to_close(connection)) shut_down(*victim);
}

void ConnectionDeadlines::answering(const void* connection, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Tracked* tracked = find(connection)) {
        tracked->answering = true;
        tracked->since = now;
    }
}

void ConnectionDeadlines::waiting(const void* connection, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Tracked* tracked = find(connection)) {
        tracked->answering = false;
        tracked->answered_before = true;
        tracked->since = now;
    }
}

void ConnectionDeadlines::closed(const void* connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(connection);
    if (found == connections_.end()) return;
    // Keeps shut_count_ equal to the number of tracked entries marked shut.
    if (found->second.shut) --shut_count_;
    connections_.erase(found);
}

void ConnectionDeadlines::shut_down_late(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [connection, tracked] : connections_) {
        // Connections being answered have no deadline; one waiting after an earlier answer is held
        // to the same request_time as a new one.
        if (!tracked.shut && !tracked.answering && now - tracked.since >= request_time_) shut_down(tracked);
    }
}

std::size_t ConnectionDeadlines::open_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_.size() - shut_count_;
}

ConnectionDeadlines::Tracked* ConnectionDeadlines::find(const void* connection) {
    auto found = connections_.find(connection);
    return found == connections_.end() ? nullptr : &found->second;
}

void ConnectionDeadlines::shut_down(Tracked& tracked) {
    ::shutdown(tracked.fd, SHUT_RDWR);
    tracked.shut = true;
    ++shut_count_;
}

ConnectionDeadlines::Tracked* ConnectionDeadlines::first_to_close(const void* spared) {
    // 0: waits for its first request, 1: answered now, 2: kept alive for the next.
    auto rank = [](const Tracked& tracked) { return tracked.answering ? 1 : tracked.answered_before ? 2 : 0; };
    Tracked* first = nullptr;
    for (auto& [connection, tracked] : connections_) {
        if (connection == spared || tracked.shut) continue;
        // Lower rank comes first, then the earlier since, so among equal ranks the one that has
        // been in its state longest goes.
        if (first == nullptr || std::pair(rank(tracked), tracked.since) < std::pair(rank(*first), first->since)) {
            first = &tracked;
        }
    }
    return first;
}

}  // namespace tarvo
