// Running part of a test as a user that file modes stop. Root reads and
// writes whatever the modes say; a store in a folder "the user cannot write"
// is only that for another user.
#pragma once

#include <functional>
#include <string>

namespace tarvo::test {

// Runs `body` in a child process, as the user "nobody" (uid and gid 65534, no
// supplementary groups) when the test runs as root, else as the test's own
// user, and returns the text `body` returned. A child that cannot drop its
// privileges, throws or ends abnormally returns a text that says so.
std::string run_unprivileged(const std::function<std::string()>& body);

}  // namespace tarvo::test
