/*
 * Runs a test body in a forked child that, when the test runs as root, first drops to uid and gid
 * 65534 with no groups; the child sends the body's returned text through a pipe. The parent reads
 * until end of file, reaps the child, and appends a note if it did not exit with status zero.
 */
#include "support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace tarvo::test {

namespace {

constexpr uid_t kNobody = 65534;

bool drop_privileges() {
    if (geteuid() != 0) return true;
    // Groups and gid go before the uid, since these calls need root rights that setresuid gives
    // up.
    return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
           setresuid(kNobody, kNobody, kNobody) == 0;
}

void write_all(int fd, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        ssize_t written = write(fd, text.data() + at, text.size() - at);
        // On a write error the child stops sending, so the parent gets a shortened text.
        if (written <= 0) return;
        at += static_cast<std::size_t>(written);
    }
}

}  // namespace

std::string run_unprivileged(const std::function<std::string()>& body) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "no pipe for the child";
    pid_t child = fork();
    if (child < 0) return "no child process";
    if (child == 0) {
        close(pipe_ends[0]);
        std::string out;
        if (!drop_privileges()) {
            out = "the child could not drop its privileges";
        } else {
            try {
                out = body();
            } catch (const std::exception& error) {
                out = std::string("the child threw: ") + error.what();
            }
        }
        write_all(pipe_ends[1], out);
        _exit(0);  // no test teardown in the child
    }
    // The parent must close its own write end, else read would never see end of file.
    close(pipe_ends[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "\nthe child ended abnormally";
    return out;
}

}  // namespace tarvo::test
