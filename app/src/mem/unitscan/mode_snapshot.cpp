/*
 * Records which image bytes hold a small steady value. It scans the whole image once for bytes
 * holding 1 to 4, waits, then scans again and keeps only those still holding the same value, and
 * writes the survivors as 5-byte records. small_bytes yields candidates ascending by offset
 * because the chunk walk ascends, and still_holding's single forward cursor depends on that order.
 * encode_mode_bytes and decode_mode_bytes are the two sides of the record format that --modediff
 * reads back.
 */
#include <chrono>
#include <iterator>

#include <fmt/format.h>

#include "common/little_endian.h"
#include "common/text.h"
#include "mem/unitscan/image_walk.h"
#include "mem/unitscan/mode_probes.h"
#include "platform/file_write.h"

namespace tarvo {

namespace {

constexpr std::chrono::milliseconds kSteadyWait{2000};

bool is_small_value(std::uint8_t value) { return value >= 1 && value <= 4; }

std::vector<ModeByte> small_bytes(const GameClient& client) {
    std::vector<ModeByte> found;
    walk_image_chunks(client, [&](std::uint32_t chunk_offset, std::span<const std::uint8_t> bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Every byte of each chunk that read is tested, so candidates come out in ascending
            // offset order.
            if (is_small_value(bytes[i])) found.push_back({chunk_offset + static_cast<std::uint32_t>(i), bytes[i]});
        }
    });
    return found;
}

// The candidates whose byte reads the same again; those in chunks that do
// not read now are dropped.
std::vector<ModeByte> still_holding(const GameClient& client, const std::vector<ModeByte>& candidates) {
    std::vector<ModeByte> kept;
    // The reserve is only a capacity hint; kept may grow past it or stay below it.
    kept.reserve(candidates.size() / 2);
    std::size_t cursor = 0;
    walk_image_chunks(client, [&](std::uint32_t chunk_offset, std::span<const std::uint8_t> bytes) {
        while (cursor < candidates.size() && candidates[cursor].offset < chunk_offset) ++cursor;
        const std::uint64_t chunk_end = std::uint64_t{chunk_offset} + bytes.size();
        for (; cursor < candidates.size() && candidates[cursor].offset < chunk_end; ++cursor) {
            const ModeByte& candidate = candidates[cursor];
            // For example, a candidate at 0x1a2b0 with value 2 is kept only if bytes[0xa2b0] of
            // the chunk at 0x10000 still reads 2.
            if (bytes[candidate.offset - chunk_offset] == candidate.value) kept.push_back(candidate);
        }
    });
    return kept;
}

}  // namespace

std::vector<std::uint8_t> encode_mode_bytes(const std::vector<ModeByte>& bytes) {
    std::vector<std::uint8_t> file;
    file.reserve(bytes.size() * kModeRecordBytes);
    for (const ModeByte& byte : bytes) {
        // The offset is written low byte first, so 0x0001a2b0 becomes b0 a2 01 00, followed by the
        // value byte.
        for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<std::uint8_t>(byte.offset >> shift));
        file.push_back(byte.value);
    }
    return file;
}

std::vector<ModeByte> decode_mode_bytes(std::string_view file) {
    std::vector<ModeByte> bytes;
    bytes.reserve(file.size() / kModeRecordBytes);
    const auto* data = reinterpret_cast<const std::uint8_t*>(file.data());
    // at never passes file.size(), so the subtraction cannot wrap. A 12-byte file yields two
    // records and ignores its last 2 bytes.
    for (std::size_t at = 0; file.size() - at >= kModeRecordBytes; at += kModeRecordBytes) {
        bytes.push_back({load_le_u32(data + at), data[at + 4]});
    }
    return bytes;
}

std::string cli_modesnap(const ProbeContext& context, const std::string& path) {
    std::optional<GameClient> client = first_game_client(context);
    if (!client) return std::string(kNoClientRunning) + "\n";
    ProbeStopwatch stopwatch(*context.clock);

    std::vector<ModeByte> candidates = small_bytes(*client);
    context.clock->sleep_for(kSteadyWait);
    std::vector<ModeByte> steady = still_holding(*client, candidates);

    std::vector<std::uint8_t> file = encode_mode_bytes(steady);
    // The file goes at the path's own bytes; the report shows them as a terminal may print them.
    const std::string shown = terminal_text(path);
    if (Status written = write_whole_file(path, file); !written) {
        return fmt::format("could not write {}: {}\n", shown, written.error());
    }
    std::string report;
    fmt::format_to(std::back_inserter(report), "{} steady small byte(s) in {}, {} KB written to {}\n", steady.size(),
                   stopwatch.elapsed_text(), file.size() / 1024, shown);
    fmt::format_to(std::back_inserter(report), "now switch the client to the other mode and run --modediff {}\n", shown);
    return report;
}

}  // namespace tarvo
