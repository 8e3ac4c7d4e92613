// --obscheck: the records in each client's private memory that look like the
// game's observer slot, and the texts their name pointer candidates lead to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "mem/mod/game_client.h"
#include "mem/mod/name_candidates.h"

namespace tarvo {

// The report for every running client; never fails (a problem is a line).
std::string observer_diagnostics();

// The report for the clients a client search gave (its error text alone when
// it failed).
std::string observer_diagnostics_report(const Result<std::vector<GameClient>>& clients);

// The labels "-0x{back offset} {text}" of the first candidates that lead to a
// text, at most `max` of them.
std::vector<std::string> collect_back_offset_labels(const GameClient& client, std::uint64_t slot,
                                                    const std::vector<NameCandidate>& candidates, std::size_t max);

}  // namespace tarvo
