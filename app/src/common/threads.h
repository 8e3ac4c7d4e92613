// Detached threads with the program's failure rules.
#pragma once

#include <functional>
#include <string>

namespace tarvo {

// Starts `body` on a new thread and detaches it; it lives until it returns or
// the process ends. A thread the system refuses to start is fatal ("failed to
// spawn thread: ..."). A body that leaves by an exception (a poisoned lock, an
// internal bounds violation) ends only its own thread, with one line on
// standard error that starts with `name`.
void spawn_detached_thread(std::string name, std::function<void()> body);

// What spawn_detached_thread runs on the new thread; public for tests.
void run_thread_body(const std::string& name, const std::function<void()>& body);

}  // namespace tarvo
