// The deadline table on its own, with socket pairs for connections and the
// time passed in: which connection is shut down, and when.
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "overlay_http/connection_deadlines.h"

namespace tarvo {
namespace {

using Clock = ConnectionDeadlines::Clock;
using std::chrono::milliseconds;

// One end stands for the server's socket; the other shows whether it was shut down.
class SocketPair {
public:
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends_.data()), 0); }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
    ~SocketPair() {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    int server() const { return ends_[0]; }
    // The client end reads the end of the stream once the server end is shut down.
    bool shut_down() const {
        char byte = 0;
        return ::recv(ends_[1], &byte, 1, MSG_DONTWAIT) == 0;
    }

private:
    std::array<int, 2> ends_{-1, -1};
};

std::vector<bool> shut_states(const std::vector<SocketPair>& pairs) {
    std::vector<bool> states;
    for (const SocketPair& pair : pairs) states.push_back(pair.shut_down());
    return states;
}

const Clock::time_point t0 = Clock::now();

TEST(ConnectionDeadlines, WaitingConnectionsAreShutDownAtTheirDeadline) {
    ConnectionDeadlines deadlines(8, milliseconds(5000));
    std::vector<SocketPair> pairs(4);
    for (std::size_t i = 0; i < 3; ++i) deadlines.opened(&pairs[i], pairs[i].server(), t0);
    deadlines.opened(&pairs[3], pairs[3].server(), t0 + milliseconds(1000));
    deadlines.answering(&pairs[1], t0 + milliseconds(100));  // answered for as long as it takes
    deadlines.answering(&pairs[2], t0 + milliseconds(100));
    deadlines.waiting(&pairs[2], t0 + milliseconds(3000));  // answered: its next request counts from here

    const std::pair<int, std::vector<bool>> steps[] = {
        {4999, {false, false, false, false}}, {5000, {true, false, false, false}},
        {5999, {true, false, false, false}},  {6000, {true, false, false, true}},
        {7999, {true, false, false, true}},   {8000, {true, false, true, true}},
        {60000, {true, false, true, true}},
    };
    for (const auto& [at_ms, shut] : steps) {
        deadlines.shut_down_late(t0 + milliseconds(at_ms));
        EXPECT_EQ(shut_states(pairs), shut) << at_ms;
    }
    EXPECT_EQ(deadlines.open_count(), 1u);

    // Closed by the library: forgotten, and its descriptor is never touched again.
    for (SocketPair& pair : pairs) deadlines.closed(&pair);
    EXPECT_EQ(deadlines.open_count(), 0u);
    deadlines.closed(&pairs[0]);
    EXPECT_EQ(deadlines.open_count(), 0u);
}

// Past the limit one connection makes room: first those that wait for their
// first request, then those being answered, then those kept alive for their
// next; the oldest of them.
TEST(ConnectionDeadlines, PastTheLimitConnectionsWithoutARequestGoFirstAndKeptAliveOnesLast) {
    ConnectionDeadlines deadlines(3, milliseconds(5000));
    std::vector<SocketPair> pairs(7);
    auto at = [](int ms) { return t0 + milliseconds(ms); };
    auto open = [&](std::size_t i, int ms) { deadlines.opened(&pairs[i], pairs[i].server(), at(ms)); };
    open(0, 0);
    open(1, 10);
    open(2, 20);
    deadlines.answering(&pairs[2], at(25));
    deadlines.waiting(&pairs[2], at(30));  // kept alive after its answer
    deadlines.answering(&pairs[0], at(35));  // the oldest, being answered
    EXPECT_EQ(shut_states(pairs), (std::vector<bool>{false, false, false, false, false, false, false}));

    open(3, 40);  // the one that brought no request goes
    EXPECT_EQ(shut_states(pairs), (std::vector<bool>{false, true, false, false, false, false, false}));
    open(4, 50);  // a newer one without a request goes before the older others
    EXPECT_EQ(shut_states(pairs), (std::vector<bool>{false, true, false, true, false, false, false}));
    EXPECT_EQ(deadlines.open_count(), 3u);

    deadlines.answering(&pairs[4], at(60));
    open(5, 70);  // none without a request: the oldest being answered goes
    EXPECT_EQ(shut_states(pairs), (std::vector<bool>{true, true, false, true, false, false, false}));

    deadlines.waiting(&pairs[4], at(80));
    deadlines.answering(&pairs[5], at(85));
    deadlines.waiting(&pairs[5], at(90));
    open(6, 100);  // all the others are kept alive: the oldest of them goes
    EXPECT_EQ(shut_states(pairs), (std::vector<bool>{true, true, true, true, false, false, false}));
    EXPECT_EQ(deadlines.open_count(), 3u);
}

}  // namespace
}  // namespace tarvo
