// The memory research probes as the command line runs them: on every running
// client, with real sleeps, "mem: " lines on standard error.
#include "main/commands.h"
#include "mem/unitscan/mode_probes.h"
#include "mem/unitscan/probe_context.h"
#include "mem/unitscan/text_search.h"
#include "mem/unitscan/unit_scan.h"

namespace tarvo {

std::string cli_unitscan() { return cli_unitscan(program_probe_context()); }

std::string cli_modesnap(const std::string& file_name) { return cli_modesnap(program_probe_context(), file_name); }

std::string cli_modediff(const std::string& file_name) { return cli_modediff(program_probe_context(), file_name); }

std::string cli_findstr(const std::string& text) { return cli_findstr(program_probe_context(), text); }

}  // namespace tarvo
