// Which unresolved history rows the service loop asks the ladder about, and
// in which order. Some rows never resolve (Battle.net rows closed at start-up,
// rows without an opponent, matches the ladder never lists); left in front,
// they would take every request of every cycle. The order remembers, for the
// run, each row that found no usable match, fetches that many rows more, and
// puts rows never tried first (newest first), then the remembered ones, least
// recently tried first.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "games/history_records.h"

namespace tarvo {

// Result requests a cycle makes at most, and the rows it fetches besides the
// remembered ones.
inline constexpr std::uint32_t kResolutionsPerCycle = 5;

class ResolutionOrder {
public:
    // How many unresolved rows the cycle fetches (newest first).
    std::uint32_t fetch_limit() const;

    // The fetched rows in the order to try them. A short list holds every
    // unresolved row, so remembered rows missing from it are forgotten.
    std::vector<GameRow> order(std::vector<GameRow> rows);

    // The row was tried and stays unresolved.
    void tried_without_result(std::int64_t id);
    // The row has its result and is no longer asked about.
    void resolved(std::int64_t id);

private:
    std::map<std::int64_t, std::uint64_t> last_tried_;  // row id -> try number
    std::uint64_t tries_ = 0;
};

}  // namespace tarvo
