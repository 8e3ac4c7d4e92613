/*
 * Compares a recorded snapshot of image bytes against the live client. It reads the recorded
 * offsets and values from the file, samples the image at those offsets twice with a pause between,
 * and sorts each byte into moving, unchanged, or held still but different from the recording.
 * sample_bytes_at_rvas rides a single chunk walk with a cursor over the ascending offsets, so each
 * pass reads the image once. Only the held-and-changed bytes are listed, ordered by
 * sort_mode_changes and capped at forty.
 */
#include <chrono>
#include <iterator>

#include <fmt/format.h>

#include "platform/file_read.h"
#include "common/text.h"
#include "mem/unitscan/image_walk.h"
#include "mem/unitscan/mode_probes.h"
#include "mem/unitscan/sort_routines.h"

namespace tarvo {

namespace {

constexpr std::chrono::milliseconds kSampleGap{2000};
constexpr std::size_t kChangesListed = 40;
// Far more than five bytes per byte of any game image.
constexpr std::uint64_t kMaxSnapshotFileBytes = std::uint64_t{4} << 30;

// moving counts bytes that differed between the two samples. changes holds bytes that matched each
// other but not the file.
struct Classified {
    std::size_t moving = 0;
    std::vector<ModeChange> changes;
};

Classified classify(const std::vector<ModeByte>& recorded, const std::vector<std::optional<std::uint8_t>>& first,
                    const std::vector<std::optional<std::uint8_t>>& second) {
    Classified result;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        // A byte missing from either sample is neither moving nor changed, so it drops out of both
        // counts.
        if (!first[i] || !second[i]) continue;
        if (*first[i] != *second[i]) {
            ++result.moving;
        } else if (*first[i] != recorded[i].value) {
            result.changes.push_back({recorded[i].offset, recorded[i].value, *first[i]});
        }
    }
    return result;
}

}  // namespace

std::vector<std::optional<std::uint8_t>> sample_bytes_at_rvas(const GameClient& client,
                                                              const std::vector<std::uint32_t>& offsets) {
    std::vector<std::optional<std::uint8_t>> samples(offsets.size());
    std::size_t cursor = 0;
    walk_image_chunks(client, [&](std::uint32_t chunk_offset, std::span<const std::uint8_t> bytes) {
        // Offsets before the chunk (in a chunk that did not read, or out of
        // order) are passed over and stay absent.
        const std::uint64_t chunk_end = std::uint64_t{chunk_offset} + bytes.size();
        for (; cursor < offsets.size() && offsets[cursor] < chunk_end; ++cursor) {
            // The index is relative to the chunk: rva 0x1a2b0 in the chunk at 0x10000 reads
            // bytes[0xa2b0].
            if (offsets[cursor] >= chunk_offset) samples[cursor] = bytes[offsets[cursor] - chunk_offset];
        }
    });
    return samples;
}

std::string cli_modediff(const ProbeContext& context, const std::string& path) {
    std::optional<GameClient> client = first_game_client(context);
    if (!client) return std::string(kNoClientRunning) + "\n";
    Result<std::string> file = read_file_bytes(path, kMaxSnapshotFileBytes);
    if (!file) return fmt::format("could not read {}\n", terminal_text(path));
    // Trailing bytes that do not make a whole record are ignored. A file shorter than one record
    // yields no offsets and a report of zero recorded bytes.
    std::vector<ModeByte> recorded = decode_mode_bytes(*file);
    std::vector<std::uint32_t> offsets;
    offsets.reserve(recorded.size());
    for (const ModeByte& byte : recorded) offsets.push_back(byte.offset);

    ProbeStopwatch stopwatch(*context.clock);
    std::vector<std::optional<std::uint8_t>> first = sample_bytes_at_rvas(*client, offsets);
    // The gap lets bytes that change on their own show as moving, so only bytes steady across both
    // samples are judged against the recording.
    context.clock->sleep_for(kSampleGap);
    std::vector<std::optional<std::uint8_t>> second = sample_bytes_at_rvas(*client, offsets);
    Classified result = classify(recorded, first, second);

    std::string report;
    fmt::format_to(std::back_inserter(report), "recorded {} byte(s); {} are moving now, {} held still and changed ({})\n",
                   recorded.size(), result.moving, result.changes.size(), stopwatch.elapsed_text());
    sort_mode_changes(result.changes);
    for (std::size_t i = 0; i < result.changes.size() && i < kChangesListed; ++i) {
        const ModeChange& change = result.changes[i];
        fmt::format_to(std::back_inserter(report), "  rva 0x{:08x}  {} -> {}\n", change.offset, change.recorded,
                       change.current);
    }
    // Changes past the first forty are only counted, not listed.
    if (result.changes.size() > kChangesListed) {
        fmt::format_to(std::back_inserter(report), "  \u2026 and {} more\n", result.changes.size() - kChangesListed);
    }
    return report;
}

}  // namespace tarvo
