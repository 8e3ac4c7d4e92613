/*
 * Maps ENOENT to kErrorNotFound and EACCES or EPERM to kErrorAccessDenied; every other errno
 * passes through unchanged.
 */
#include "platform/os_error.h"

#include <cerrno>

namespace tarvo::platform {

int error_code_from_errno(int errno_value) {
    if (errno_value == ENOENT) return kErrorNotFound;
    if (errno_value == EACCES || errno_value == EPERM) return kErrorAccessDenied;
    return errno_value;
}

}  // namespace tarvo::platform
