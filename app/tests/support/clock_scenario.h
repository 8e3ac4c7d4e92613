// A running match for the clock probes, in a memory image or in the fake
// game: match-time words in the heap (three f32 copies, a pair of f32 copies
// 45.6 s behind, a u32 of milliseconds, an f64 of seconds), an f32 uptime that
// keeps real time, words that hold still or change once, timer records
// (a pair 0x88 apart, a pair of millisecond records sharing their ticks, one
// on real time, one at half the game's speed, one that stops, one written
// once) and four u32 words of milliseconds in the image: on game time, still,
// at twice real time and falling.
//
// Time moves only through advance(): the game by the slept time x the speed,
// real time by the slept time. Tests call it from the stepping clock's
// on-sleep hook, so every wait of a probe moves the match exactly.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "fake_game.h"
#include "memory_image.h"

namespace tarvo::test {

class ClockScenario {
public:
    using Write = std::function<void(std::uint64_t address, std::span<const std::uint8_t> bytes)>;

    static constexpr std::size_t kHeapBytes = 0x30000;
    static constexpr double kStartSeconds = 754.0;  // 0:12:34 on screen
    // Image offsets of the four image words: game time, still, 2x, falling.
    static constexpr std::uint64_t kGameMs = 0x3000, kStillMs = 0x3004, kDoubleMs = 0x3008, kFallingMs = 0x300c;

    // The heap block (kHeapBytes, writable) and the module base.
    ClockScenario(Write write, std::uint64_t heap, std::uint64_t image_base);

    void set_speed(double speed) { speed_ = speed; }
    void advance(std::chrono::milliseconds slept);

    std::uint64_t heap() const { return heap_; }
    double game_seconds() const { return game_seconds_; }

private:
    void write_all();
    void put_u32(std::uint64_t offset, std::uint32_t value);
    void put_f32(std::uint64_t offset, float value);
    void put_record(std::uint64_t offset, double reading, float rate);
    void put_image_u32(std::uint64_t offset, std::uint32_t value);

    Write write_;
    std::uint64_t heap_ = 0;
    std::uint64_t image_base_ = 0;
    double speed_ = 1.0;
    double game_seconds_ = kStartSeconds;
    double real_seconds_ = 0;
    int advances_ = 0;
};

// A memory image with the game image at 0x140000000 (0x4000 bytes) and the
// heap block at 0x2f3c0000, and the scenario written into it.
inline constexpr std::uint64_t kClockImageBase = 0x140000000;
inline constexpr std::uint64_t kClockHeap = 0x2f3c0000;
void add_clock_regions(MemoryImage& image);
ClockScenario image_clock_scenario(MemoryImage& image);

// The scenario in the fake game: a new heap block and the fake's image.
ClockScenario fake_game_clock_scenario(FakeGame& game);

}  // namespace tarvo::test
