// Servers that keep many idle connections need more descriptors than the
// usual soft limit of 1024.
#pragma once

namespace tarvo {

// Raises the process's soft limit of open files to its hard limit; a failure
// leaves the limit as it was.
void raise_open_file_limit();

}  // namespace tarvo
