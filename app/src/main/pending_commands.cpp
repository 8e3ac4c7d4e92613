// Commands whose work is not part of this build yet. Each one says so on
// standard error and returns an empty report; each is replaced by the real
// command when that lands.
#include <string_view>

#include "common/standard_streams.h"
#include "main/commands.h"

namespace tarvo {

namespace {

std::string not_available(std::string_view option) {
    write_stderr_line("tarvo: " + std::string(option) + " is not available in this build");
    return {};
}

}  // namespace

std::string cli_clockwatch(const std::vector<std::uint64_t>&) { return not_available("--clockwatch"); }
std::string cli_clockshape(const std::vector<std::string>&) { return not_available("--clockshape"); }
std::string cli_apmscan() { return not_available("--apmscan"); }
std::string cli_clockfind() { return not_available("--clockfind"); }
std::string cli_clocknear(const std::vector<std::string>&) { return not_available("--clocknear"); }
std::string cli_extrascan() { return not_available("--extrascan"); }

}  // namespace tarvo
