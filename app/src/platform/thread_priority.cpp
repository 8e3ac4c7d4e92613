#include "platform/thread_priority.h"

#include <sched.h>

namespace tarvo {

void lower_this_thread_priority() {
    // On Linux the scheduling policy belongs to each thread; 0 names the caller.
    sched_param parameters{};
    parameters.sched_priority = 0;
    ::sched_setscheduler(0, SCHED_IDLE, &parameters);
}

}  // namespace tarvo
