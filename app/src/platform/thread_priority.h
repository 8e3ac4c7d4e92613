// The scheduling priority of the calling thread: background work (the memory
// scans of a running match) gives way to the program's other threads and to
// the game beside it.
#pragma once

namespace tarvo {

// Lowers the calling thread's scheduling priority by ten nice steps (at most
// to the lowest). A thread cannot raise its priority back: call it on
// threads that do only background work. A failure leaves the priority as it
// was.
void lower_this_thread_priority();

}  // namespace tarvo
