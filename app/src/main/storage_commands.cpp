// --casctree: one file of the storage named by the build configuration.
#include <fmt/format.h>

#include "casc/casc_storage.h"
#include "common/standard_streams.h"
#include "icons/tools/game_install.h"
#include "icons/tools/output_file.h"
#include "main/commands.h"

namespace tarvo {

// Finds the game install, reads the file that the build configuration names under config_key, and
// writes its bytes to out_file. Each failure prints one line to stderr and stops at that step;
// success prints the byte count and the target path to stdout.
void write_storage_file(const std::string& config_key, const std::string& out_file) {
    auto install = find_install();
    if (!install) {
        write_stderr_line(kNoInstallFound);
        return;
    }
    auto bytes = read_config_named_file(*install, config_key);
    if (!bytes) {
        write_stderr_line(bytes.error());
        return;
    }
    Status written = write_output_file(out_file, *bytes);
    if (!written) {
        write_stderr_line(fmt::format("{}: {}", out_file, written.error()));
        return;
    }
    write_stdout_line(fmt::format("{} bytes -> {}", bytes->size(), out_file));
}

}  // namespace tarvo
