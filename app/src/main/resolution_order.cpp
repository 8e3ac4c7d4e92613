#include "main/resolution_order.h"

#include <algorithm>
#include <set>

namespace tarvo {

std::uint32_t ResolutionOrder::fetch_limit() const {
    return kResolutionsPerCycle + static_cast<std::uint32_t>(last_tried_.size());
}

std::vector<GameRow> ResolutionOrder::order(std::vector<GameRow> rows) {
    if (rows.size() < fetch_limit()) {
        std::set<std::int64_t> listed;
        for (const GameRow& row : rows) listed.insert(row.id);
        std::erase_if(last_tried_, [&](const auto& entry) { return !listed.contains(entry.first); });
    }
    // Never tried first, keeping the store's newest-first order; then the
    // remembered rows by the try that last asked about them.
    auto rank = [this](const GameRow& row) -> std::uint64_t {
        auto found = last_tried_.find(row.id);
        return found == last_tried_.end() ? 0 : found->second;
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const GameRow& a, const GameRow& b) { return rank(a) < rank(b); });
    return rows;
}

void ResolutionOrder::tried_without_result(std::int64_t id) { last_tried_[id] = ++tries_; }

void ResolutionOrder::resolved(std::int64_t id) { last_tried_.erase(id); }

}  // namespace tarvo
