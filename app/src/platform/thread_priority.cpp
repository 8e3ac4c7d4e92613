#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tarvo {

namespace {

// Ten steps weigh a thread about a tenth of a normal one while both want the
// CPU, and still let it run. An idle-class thread could wait without end on
// a busy machine, and with it every thread that needs a lock it holds (a
// scan's reads pin the game's pages under the game's memory-map lock).
constexpr int kBackgroundNiceSteps = 10;
constexpr int kLowestNice = 19;

}  // namespace

void lower_this_thread_priority() {
    // On Linux a thread id names one thread for PRIO_PROCESS: only the caller changes.
    const id_t thread = static_cast<id_t>(::gettid());
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (nice == -1 && errno != 0) return;
    ::setpriority(PRIO_PROCESS, thread, std::min(nice + kBackgroundNiceSteps, kLowestNice));
}

}  // namespace tarvo
