// Error codes of the platform calls, in the numbering the program reports:
// the two codes it explains to the user keep their well-known values, every
// other failure reports its errno.
#pragma once

namespace tarvo::platform {

inline constexpr int kErrorNotFound = 2;
inline constexpr int kErrorAccessDenied = 5;

int error_code_from_errno(int errno_value);

}  // namespace tarvo::platform
