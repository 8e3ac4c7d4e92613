// The scheduling class of the calling thread: background work (the memory
// scans of a running match) gives way to the program's other threads and to
// the game beside it.
#pragma once

namespace tarvo {

// Puts the calling thread in the idle scheduling class: it runs on CPU time
// no other thread wants and gives up its CPU at once when one wakes (a lower
// nice value only lowers its share, and a woken thread may still wait out
// its time slice). On a busy machine such a thread may wait long: work that
// must end should not rest on it alone. A thread cannot leave the class
// again: call it on threads that do only background work. A failure leaves
// the thread as it was.
void lower_this_thread_priority();

}  // namespace tarvo
