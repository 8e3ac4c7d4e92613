#include "mem/unitscan/clock_words.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <iterator>
#include <numeric>

#include <fmt/format.h>

#include "common/number_text.h"
#include "mem/mod/memory_region.h"
#include "mem/mod/process_read.h"
#include "mem/mod/region_scan.h"
#include "mem/unitscan/sort_routines.h"
#include "mem/unitscan/span_reads.h"

namespace tarvo {

namespace {

constexpr std::size_t kWordReadBytes = 8;  // for every kind, as the scan tests it
constexpr std::chrono::milliseconds kTrackWait{5000};
constexpr double kTolerance = 0.1;
constexpr std::size_t kRoomBlock = 4096;

// The room for words that the scan's workers share, handed out a block at a
// time so that they seldom meet at the counter; all of them together never
// get more than the cap.
class WordRoom {
public:
    explicit WordRoom(std::size_t cap) : cap_(cap) {}

    // Room for up to kRoomBlock more words; 0 once the cap is handed out.
    // Each worker asks at most once after that, so the counter cannot wrap.
    std::size_t take_block() {
        const std::size_t before = handed_out_.fetch_add(kRoomBlock);
        return before >= cap_ ? 0 : std::min(kRoomBlock, cap_ - before);
    }
    void mark_full() { full_ = true; }
    bool full() const { return full_; }

private:
    const std::size_t cap_;
    std::atomic<std::size_t> handed_out_{0};
    std::atomic<bool> full_{false};
};

// What one scan worker keeps, and the room it has left for more. A deque
// grows in small blocks, without the copies and the spare half of a vector.
struct WorkerWords {
    std::deque<WordKey> keys;
    std::size_t room = 0;
};

// The workers' lists as one, each freed as soon as it is copied: the heap
// then holds at most 16 bytes per word.
std::vector<WordKey> concat_record_lists(std::vector<std::deque<WordKey>> lists) {
    std::size_t total = 0;
    for (const std::deque<WordKey>& list : lists) total += list.size();
    std::vector<WordKey> all;
    all.reserve(total);
    for (std::deque<WordKey>& list : lists) {
        all.insert(all.end(), list.begin(), list.end());
        std::deque<WordKey>().swap(list);
    }
    return all;
}

// A word's reading, and when its span was read (seconds after the epoch).
using WordReading = std::function<void(std::size_t index, double reading, float read_at)>;

// Reads every word once, span by span. The reading is NaN when the word's
// span did not read whole or its value is not finite.
void sweep_words(const ProcessMemory& memory, WaitClock& clock, MonotonicTime epoch, const std::vector<WordKey>& keys,
                 const WordReading& take) {
    read_spans(
        memory, keys.size(), [&](std::size_t i) { return key_address(keys[i]); }, kWordReadBytes,
        [&](std::size_t first, std::size_t end, std::uint64_t start, std::span<const std::uint8_t> bytes) {
            const auto read_at = static_cast<float>(seconds_between(epoch, clock.now()));
            for (std::size_t i = first; i < end; ++i) {
                double reading = NAN;
                if (!bytes.empty()) {
                    reading = value_of_kind(key_kind(keys[i]), bytes.data() + (key_address(keys[i]) - start));
                }
                take(i, std::isfinite(reading) ? reading : NAN, read_at);
            }
        });
}

// Leaves out the words whose value is NaN, keeping the order.
void drop_lost_words(WatchedWords& words) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < words.keys.size(); ++i) {
        if (std::isnan(words.values[i])) continue;
        words.keys[kept] = words.keys[i];
        words.values[kept] = words.values[i];
        words.read_at[kept] = words.read_at[i];
        ++kept;
    }
    words.keys.resize(kept);
    words.values.resize(kept);
    words.read_at.resize(kept);
}

}  // namespace

std::string_view word_kind_name(WordKind kind) {
    switch (kind) {
        case ValueKind::u32_thousandths: return "u32 ms";
        case ValueKind::u32: return "u32 s";
        case ValueKind::f32: return "f32 s";
        case ValueKind::f32_thousandths: return "f32 ms";
        case ValueKind::f64: return "f64 s";
    }
    return "?";
}

ClockWordScan scan_clock_words(const GameClient& client, double lo, double hi, const std::vector<WordKind>& kinds,
                               std::size_t cap) {
    const std::vector<MemoryRegion> regions = list_memory_regions(client, true);
    const TypedValueRange range{kinds, lo, hi};
    WordRoom room(cap);
    std::vector<std::deque<WordKey>> lists;
    scan_regions_by_workers<WorkerWords>(
        memory_of(client), regions, kTypedValueScanWindows,
        [&](std::uint64_t address, std::span<const std::uint8_t> bytes, WorkerWords& found) {
            // Past the cap the rest of memory is still read, but not tested.
            if (room.full()) return;
            typed_values_in_window(range, address, bytes, [&](const TypedValueHit& hit) {
                if (found.room == 0) found.room = room.take_block();
                if (found.room == 0) {
                    room.mark_full();
                    return false;
                }
                found.keys.push_back(word_key(hit.address, hit.kind));
                --found.room;
                return true;
            });
        },
        [&](WorkerWords&& found) { lists.push_back(std::move(found.keys)); });

    ClockWordScan scan{concat_record_lists(std::move(lists)), room.full()};
    // Sorted once here, outside every timed sweep. The window seams give
    // the duplicates.
    sort_u64s(scan.words);
    scan.words.erase(std::unique(scan.words.begin(), scan.words.end()), scan.words.end());
    return scan;
}

std::string stopped_at_cap_line(const ClockWordScan& scan, std::size_t cap) {
    if (!scan.stopped_at_cap) return {};
    return fmt::format("pass 1 stopped at its cap of {} words; the passes below watch only those\n", cap);
}

std::vector<ClockWordSample> sample_clock_words(const ProcessMemory& memory, const std::vector<ClockWord>& words) {
    // A file edited by hand may list the words in any order: read them by
    // address, answer in the given order.
    std::vector<std::size_t> order(words.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return words[a].address < words[b].address; });

    std::vector<ClockWordSample> samples(words.size());
    read_spans(
        memory, order.size(), [&](std::size_t i) { return words[order[i]].address; }, kWordReadBytes,
        [&](std::size_t first, std::size_t end, std::uint64_t start, std::span<const std::uint8_t> bytes) {
            if (bytes.empty()) return;
            for (std::size_t i = first; i < end; ++i) {
                const ClockWord& word = words[order[i]];
                const double value = value_of_kind(word.kind, bytes.data() + (word.address - start));
                if (std::isfinite(value)) samples[order[i]] = {true, value};
            }
        });
    return samples;
}

double seconds_between(MonotonicTime from, MonotonicTime to) {
    return std::chrono::duration<double>(to - from).count();
}

WatchedWords start_watching(const ProcessMemory& memory, WaitClock& clock, MonotonicTime epoch,
                            std::vector<WordKey> keys) {
    WatchedWords words;
    words.values.resize(keys.size());
    words.read_at.resize(keys.size());
    words.keys = std::move(keys);
    sweep_words(memory, clock, epoch, words.keys, [&](std::size_t i, double reading, float read_at) {
        words.values[i] = reading;
        words.read_at[i] = read_at;
    });
    drop_lost_words(words);
    return words;
}

double keep_advanced_words(const ProcessMemory& memory, WaitClock& clock, MonotonicTime epoch, WatchedWords& words) {
    if (words.keys.empty()) return std::chrono::duration<double>(kTrackWait).count();
    double intervals = 0;
    sweep_words(memory, clock, epoch, words.keys, [&](std::size_t i, double reading, float read_at) {
        // The time between this word's own two reads: a sweep of many words
        // takes seconds, so its words are read at moments far apart.
        const double interval = double{read_at} - double{words.read_at[i]};
        intervals += interval;
        const bool advanced = std::abs(reading - words.values[i] - interval) <= kTolerance * interval;  // NaN: false
        words.values[i] = advanced ? reading : NAN;
        words.read_at[i] = read_at;
    });
    const double mean = intervals / static_cast<double>(words.keys.size());
    drop_lost_words(words);
    return mean;
}

std::vector<ClockWord> track_clock_words(WaitClock& clock, const GameClient& client, std::vector<WordKey> words,
                                         std::string& report) {
    const ProcessMemory& memory = memory_of(client);
    const MonotonicTime epoch = clock.now();
    // The starting values come from one sweep now: the scan keeps none.
    WatchedWords watched = start_watching(memory, clock, epoch, std::move(words));
    for (int pass = 2; pass <= 3; ++pass) {
        clock.sleep_for(kTrackWait);
        const double interval = keep_advanced_words(memory, clock, epoch, watched);
        fmt::format_to(std::back_inserter(report), "pass {}: {} kept time over {} ms\n", pass, watched.keys.size(),
                       fixed_number_text(interval * 1000, 0));
        if (watched.keys.empty()) {
            report += "nothing advanced one second per second \u2014 is the game at 1x?\n";
            return {};
        }
    }
    std::vector<ClockWord> survivors;
    survivors.reserve(watched.keys.size());
    for (std::size_t i = 0; i < watched.keys.size(); ++i) {
        survivors.push_back({key_address(watched.keys[i]), key_kind(watched.keys[i]), watched.values[i]});
    }
    return survivors;
}

}  // namespace tarvo
