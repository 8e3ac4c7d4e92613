/*
 * Each new thread runs its body through run_thread_body, which turns an escaping exception into
 * one standard-error line, so only that thread ends.
 */
#include "common/threads.h"

#include <exception>
#include <system_error>
#include <thread>

#include "common/fatal.h"
#include "common/standard_streams.h"

namespace tarvo {

void run_thread_body(const std::string& name, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        write_stderr_line(name + ": thread ended: " + e.what());
    } catch (...) {
        write_stderr_line(name + ": thread ended: unknown failure");
    }
}

void spawn_detached_thread(std::string name, std::function<void()> body) {
    try {
        // std::thread throws std::system_error when the system cannot start the thread, and the
        // catch below makes that fatal.
        std::thread thread([name, body = std::move(body)] { run_thread_body(name, body); });
        thread.detach();
    } catch (const std::system_error& e) {
        fatal(std::string("failed to spawn thread: ") + e.what());
    }
}

}  // namespace tarvo
