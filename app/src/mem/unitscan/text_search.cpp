#include "mem/unitscan/text_search.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "common/text.h"
#include "mem/mod/memory_region.h"
#include "mem/mod/process_read.h"
#include "mem/unitscan/sort_routines.h"

namespace tarvo {

namespace {

constexpr std::size_t kWindowBytes = 0x100000;
constexpr std::size_t kHitCap = 40;
constexpr std::size_t kContextBytes = 36;
constexpr std::size_t kLabelWidth = 18;

struct TextHit {
    std::uint64_t address = 0;
    std::string context;
};

// The bytes around a hit, printable ASCII as it is and every other byte as ".".
std::string context_text(std::span<const std::uint8_t> window, std::size_t at) {
    std::size_t from = at >= kContextBytes ? at - kContextBytes : 0;
    std::size_t to = std::min(window.size(), at + kContextBytes);
    std::string text;
    for (std::size_t i = from; i < to; ++i) {
        text += window[i] >= 0x20 && window[i] <= 0x7e ? static_cast<char>(window[i]) : '.';
    }
    return text;
}

// Adds the hits of one window until the cap; false once the cap is reached.
bool search_window(std::span<const std::uint8_t> window, std::uint64_t address, std::string_view text,
                   std::vector<TextHit>& hits) {
    const std::uint8_t* start = window.data();
    const std::uint8_t* end = start + window.size();
    for (const std::uint8_t* at = start; static_cast<std::size_t>(end - at) >= text.size();) {
        auto* found = static_cast<const std::uint8_t*>(
            ::memmem(at, static_cast<std::size_t>(end - at), text.data(), text.size()));
        if (found == nullptr) break;
        auto offset = static_cast<std::size_t>(found - start);
        hits.push_back({address + offset, context_text(window, offset)});
        if (hits.size() >= kHitCap) return false;
        at = found + 1;
    }
    return true;
}

// Nothing for an empty text: it would match at every position.
std::vector<TextHit> search_client(const GameClient& client, std::string_view text) {
    if (text.empty()) return {};
    std::vector<MemoryRegion> regions = list_memory_regions(client, false);
    sort_regions_by_base(regions);
    const ProcessMemory& memory = memory_of(client);
    std::vector<std::uint8_t> buffer(kWindowBytes);
    std::vector<TextHit> hits;
    for (const MemoryRegion& region : regions) {
        std::uint64_t offset = 0;
        while (offset < region.size) {
            auto window = static_cast<std::size_t>(std::min<std::uint64_t>(region.size - offset, kWindowBytes));
            ReadOutcome read = memory.read(region.base + offset, std::span(buffer.data(), window));
            if (read.ok && read.count > 0) {
                std::span<const std::uint8_t> bytes(buffer.data(), std::min(read.count, window));
                if (!search_window(bytes, region.base + offset, text, hits)) return hits;
            }
            // A text across the seam lies whole in the next window, which starts
            // text length - 1 bytes back. After the region's last window, or one no
            // longer than the text, no window could hold a further hit.
            if (offset + window >= region.size || window <= text.size()) break;
            offset += window - (text.size() - 1);
        }
    }
    return hits;
}

std::string hit_label(const GameClient& client, std::uint64_t address) {
    bool in_image = address >= client.module_base && address - client.module_base < client.module_size;
    return in_image ? fmt::format("rva 0x{:x}", address - client.module_base) : "heap";
}

}  // namespace

std::string cli_findstr(const ProbeContext& context, const std::string& text) {
    Result<std::vector<GameClient>> clients = every_game_client(context);
    if (!clients) return clients.error() + "\n";
    std::string report;
    for (const GameClient& client : *clients) {
        ProbeStopwatch stopwatch(*context.clock);
        std::vector<TextHit> hits = search_client(client, text);
        fmt::format_to(std::back_inserter(report), "pid {} : {} \u2014 {} hit(s) in {}{}\n", client.pid,
                       terminal_text(text), hits.size(), stopwatch.elapsed_text(),
                       hits.size() >= kHitCap ? " (stopped at the cap)" : "");
        for (const TextHit& hit : hits) {
            fmt::format_to(std::back_inserter(report), "  0x{:012x} {} {}\n", hit.address,
                           align_left(hit_label(client, hit.address), kLabelWidth), hit.context);
        }
    }
    return report;
}

}  // namespace tarvo
