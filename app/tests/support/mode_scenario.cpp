/*
 * Plants the first mode's bytes both in a private copy of the fake's image file and in the running
 * fake, and afterwards changes only the fake. image_ therefore keeps the first mode's values for
 * expected_snapshot, while expected_difference is built from the constants alone.
 */
#include "mode_scenario.h"

#include <fmt/format.h>

#include "platform/file_read.h"

namespace tarvo::test {

namespace {

constexpr std::uint32_t kImageSize = 0x30000;
constexpr std::uint32_t kSteadyFirst = 0x2000;   // 1
constexpr std::uint32_t kTimer = 0x2001;         // 4, moves after the switch
constexpr std::uint32_t kMoving = 0x2010;        // moves all along
constexpr std::uint32_t kLevels = 0x2800;        // 20 bytes 3 -> 2
constexpr std::uint32_t kFlips = 0x3000;         // 21 bytes 1 -> 0
constexpr std::uint32_t kLevelCount = 20;
constexpr std::uint32_t kFlipCount = 21;
constexpr std::uint32_t kClosedChunk = 0x10000;  // holds a 2 at +0x100
constexpr std::uint32_t kChunk = 0x10000;

// Cycles within 1 to 4: 2 -> 3, and 4 wraps to 1.
std::uint8_t next_small(std::uint8_t value) { return static_cast<std::uint8_t>(value % 4 + 1); }

}  // namespace

FakeGameOptions mode_scenario_options() {
    FakeGameOptions options;
    options.image.size_of_image = kImageSize;
    return options;
}

ModeScenario::ModeScenario(FakeGame& game) : game_(game) {
    Result<std::string> file = read_file_bytes(game.image_path(), kImageSize);
    // A short or missing file throws, since image_ must cover every offset below kImageSize.
    if (!file || file->size() != kImageSize) throw std::runtime_error("the fake's image file is not as expected");
    image_.assign(file->begin(), file->end());
    put(kSteadyFirst, 1);
    put(kTimer, timer_);
    put(kMoving, moving_);
    for (std::uint32_t i = 0; i < kLevelCount; ++i) put(kLevels + i, 3);
    for (std::uint32_t i = 0; i < kFlipCount; ++i) put(kFlips + i, 1);
    put(kClosedChunk + 0x100, 2);
    put(kImageSize - 1, 3);
}

void ModeScenario::put(std::uint32_t offset, std::uint8_t value) {
    image_[offset] = value;
    game_.write(game_.image_base() + offset, std::span(&value, 1));
}

void ModeScenario::tick() {
    moving_ = next_small(moving_);
    std::uint8_t value = moving_;
    game_.write(game_.image_base() + kMoving, std::span(&value, 1));
    if (switched_) {
        // The timer moves only after switch_mode, going from 4 to 1 on the first tick after it.
        timer_ = next_small(timer_);
        value = timer_;
        game_.write(game_.image_base() + kTimer, std::span(&value, 1));
    }
    if (!chunk_closed_) {
        // Only the first tick closes the middle chunk, [0x10000, 0x20000), and the 2 planted at
        // +0x100 becomes unreadable with it.
        game_.protect(game_.image_base() + kClosedChunk, kChunk, Protection::none);
        chunk_closed_ = true;
    }
}

void ModeScenario::switch_mode() {
    const std::uint8_t level = 2, off = 0;
    for (std::uint32_t i = 0; i < kLevelCount; ++i) game_.write(game_.image_base() + kLevels + i, std::span(&level, 1));
    for (std::uint32_t i = 0; i < kFlipCount; ++i) game_.write(game_.image_base() + kFlips + i, std::span(&off, 1));
    switched_ = true;
}

std::vector<ModeByte> ModeScenario::expected_snapshot() const {
    std::vector<ModeByte> bytes;
    for (std::uint32_t offset = 0; offset < kImageSize; ++offset) {
        bool closed = offset >= kClosedChunk && offset < kClosedChunk + kChunk;
        // Offsets in the closed chunk and the moving byte are skipped; the timer byte is kept at
        // 4, since it holds still in the first mode.
        if (offset == kMoving || closed || image_[offset] < 1 || image_[offset] > 4) continue;
        bytes.push_back({offset, image_[offset]});
    }
    return bytes;
}

std::string ModeScenario::expected_difference(std::size_t recorded) const {
    std::string report = fmt::format("recorded {} byte(s); 1 are moving now, {} held still and changed (2s)\n", recorded,
                                     kLevelCount + kFlipCount);
    for (std::uint32_t i = 0; i < kFlipCount; ++i) report += fmt::format("  rva 0x{:08x}  1 -> 0\n", kFlips + i);
    // The report lists 40 of the 41 changed bytes, the 21 flips and then the first 19 levels, and
    // counts the last level as one more.
    for (std::uint32_t i = 0; i < 40 - kFlipCount; ++i) report += fmt::format("  rva 0x{:08x}  3 -> 2\n", kLevels + i);
    report += "  \xE2\x80\xA6 and 1 more\n";
    return report;
}

}  // namespace tarvo::test
