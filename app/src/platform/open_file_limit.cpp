/*
 * Lifts the soft open-file limit to the hard limit; it does nothing when the limit cannot be read
 * or is already there.
 */
#include "platform/open_file_limit.h"

#include <sys/resource.h>

namespace tarvo {

void raise_open_file_limit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace tarvo
