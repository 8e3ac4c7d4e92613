// The memory research probes as the command line runs them: on every running
// client, with real sleeps, "mem: " lines on standard error.
#include "main/commands.h"
#include "mem/unitscan/clock_find.h"
#include "mem/unitscan/clock_near.h"
#include "mem/unitscan/clock_shape.h"
#include "mem/unitscan/clock_watch.h"
#include "mem/unitscan/extra_scan.h"
#include "mem/unitscan/mode_probes.h"
#include "mem/unitscan/player_counters.h"
#include "mem/unitscan/probe_context.h"
#include "mem/unitscan/text_search.h"
#include "mem/unitscan/unit_scan.h"

namespace tarvo {

// Each command hands its own arguments, unchanged, to the overload of the same name that takes a
// probe context first. It passes the context from program_probe_context() and returns that
// overload's report as it comes.
std::string cli_unitscan() { return cli_unitscan(program_probe_context()); }

std::string cli_modesnap(const std::string& file_name) { return cli_modesnap(program_probe_context(), file_name); }

std::string cli_modediff(const std::string& file_name) { return cli_modediff(program_probe_context(), file_name); }

std::string cli_findstr(const std::string& text) { return cli_findstr(program_probe_context(), text); }

// The offsets go through as given; how they are read and checked is left to the context overload.
std::string cli_clockwatch(const std::vector<std::uint64_t>& image_offsets) {
    return cli_clockwatch(program_probe_context(), image_offsets);
}

// The argument list is passed whole, so its parsing and any complaint about it happen in the
// context overload.
std::string cli_clockshape(const std::vector<std::string>& args) { return cli_clockshape(program_probe_context(), args); }

std::string cli_clockfind() { return cli_clockfind(program_probe_context()); }

std::string cli_clocknear(const std::vector<std::string>& args) { return cli_clocknear(program_probe_context(), args); }

std::string cli_extrascan() { return cli_extrascan(program_probe_context()); }

std::string cli_apmscan() { return cli_apmscan(program_probe_context()); }

}  // namespace tarvo
