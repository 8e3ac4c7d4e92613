/*
 * Writes the clock scenario through a write function given by the caller. advance() moves the game
 * and real clocks, and write_all() rewrites every moving word from them, so memory matches the
 * clocks after each call. Heap words go to heap_ plus an offset and image words to image_base_
 * plus an offset. The factory functions aim the writes at either a MemoryImage or the fake game.
 */
#include "clock_scenario.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tarvo::test {

namespace {

// Heap offsets.
constexpr std::uint64_t kCopyA = 0x0100, kCopyB = 0x0840, kCopyC = 0x12000;  // f32 match seconds
constexpr std::uint64_t kBehindA = 0x0200, kBehindB = 0x0204;                // f32, 45.6 s behind
constexpr std::uint64_t kUptime = 0x0300;                                    // f32, real seconds + 2000
constexpr std::uint64_t kStillF32 = 0x0400, kOnceF32 = 0x0410;
constexpr std::uint64_t kMatchMs = 0x0500, kMatchF64 = 0x0508;
constexpr std::uint64_t kPairA = 0x1000, kPairB = 0x1088;                     // rate 0.25 s
constexpr std::uint64_t kMsA = 0x2000, kMsB = 0x20000;                        // rate 1 ms
constexpr std::uint64_t kRealRecord = 0x3000, kOnceRecord = 0x3100, kStillRecord = 0x3200, kHalfRecord = 0x3300;
constexpr double kBehind = 45.6;

}  // namespace

ClockScenario::ClockScenario(Write write, std::uint64_t heap, std::uint64_t image_base)
    : write_(std::move(write)), heap_(heap), image_base_(image_base) {
    // The still word and still record are written only here, so they keep these values through
    // every advance.
    put_f32(kStillF32, 100.0f);
    put_record(kStillRecord, 77.0, 1.0f);
    write_all();
}

void ClockScenario::advance(std::chrono::milliseconds slept) {
    const double seconds = std::chrono::duration<double>(slept).count();
    // At speed 2, advance(500 ms) moves the game by 1.0 s and real time by 0.5 s.
    game_seconds_ += seconds * speed_;
    real_seconds_ += seconds;
    ++advances_;
    write_all();
}

void ClockScenario::write_all() {
    const double game = game_seconds_, real = real_seconds_;
    for (std::uint64_t copy : {kCopyA, kCopyB, kCopyC}) put_f32(copy, static_cast<float>(game));
    for (std::uint64_t copy : {kBehindA, kBehindB}) put_f32(copy, static_cast<float>(game - kBehind));
    put_f32(kUptime, static_cast<float>(2000.0 + real));
    // Written once: moves with the first wait, then never again.
    put_f32(kOnceF32, advances_ == 0 ? 300.0f : 305.0f);
    put_record(kOnceRecord, advances_ == 0 ? 40.0 : 45.0, 1.0f);

    // At the start, 754 s gives 754000; llround rounds to the nearest millisecond rather than
    // truncating.
    put_u32(kMatchMs, static_cast<std::uint32_t>(std::llround(game * 1000)));
    const std::uint64_t f64 = std::bit_cast<std::uint64_t>(game);
    // The double's low 32 bits go first and its high bits 4 bytes later, which together form one
    // little-endian 8-byte f64.
    put_u32(kMatchF64, static_cast<std::uint32_t>(f64));
    put_u32(kMatchF64 + 4, static_cast<std::uint32_t>(f64 >> 32));

    for (std::uint64_t record : {kPairA, kPairB}) put_record(record, game, 0.25f);
    for (std::uint64_t record : {kMsA, kMsB}) put_record(record, game * 1000, 1.0f);
    put_record(kRealRecord, 600.0 + real, 0.5f);
    put_record(kHalfRecord, game / 2, 0.125f);

    const auto real_ms = static_cast<std::uint32_t>(std::llround(real * 1000));
    put_image_u32(kGameMs, static_cast<std::uint32_t>(std::llround(game * 1000)));
    put_image_u32(kStillMs, 12345);
    // After 1.5 s of real time the doubled word reads 1000 + 3000 = 4000, and the falling word
    // drops by one per real millisecond from 5000000.
    put_image_u32(kDoubleMs, 1000 + 2 * real_ms);
    put_image_u32(kFallingMs, 5000000 - real_ms);
}

void ClockScenario::put_u32(std::uint64_t offset, std::uint32_t value) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    write_(heap_ + offset, bytes);
}

void ClockScenario::put_f32(std::uint64_t offset, float value) { put_u32(offset, std::bit_cast<std::uint32_t>(value)); }

// A timer record reading `reading`: whole ticks of `rate` and the rest.
void ClockScenario::put_record(std::uint64_t offset, double reading, float rate) {
    // For a reading of 754.1 at rate 0.25, 754.1 / 0.25 = 3016.4 gives 3016 ticks with 0.1 left
    // over as the partial part. The clamp stops float rounding from pushing the partial below 0 or
    // above the rate.
    const auto ticks = static_cast<std::int32_t>(std::floor(reading / rate));
    const float partial = std::clamp(static_cast<float>(reading - double{rate} * ticks), 0.0f, rate);
    // The record's layout is the partial f32 at +0, the ticks at +4 and the rate at +8.
    put_f32(offset, partial);
    put_u32(offset + 4, static_cast<std::uint32_t>(ticks));
    put_f32(offset + 8, rate);
}

void ClockScenario::put_image_u32(std::uint64_t offset, std::uint32_t value) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    write_(image_base_ + offset, bytes);
}

void add_clock_regions(MemoryImage& image) {
    // The 0x4000-byte image region, which holds the four image words at 0x3000 to 0x300f, is also
    // registered as the module.
    image.add_region(kClockImageBase, 0x4000, RegionKind::image);
    image.set_module(kClockImageBase, 0x4000);
    image.add_region(kClockHeap, ClockScenario::kHeapBytes);
}

ClockScenario image_clock_scenario(MemoryImage& image) {
    add_clock_regions(image);
    // The lambda keeps a reference to image, so the image must outlive the returned scenario.
    return ClockScenario([&image](std::uint64_t address, std::span<const std::uint8_t> bytes) { image.write(address, bytes); },
                         kClockHeap, kClockImageBase);
}

ClockScenario fake_game_clock_scenario(FakeGame& game) {
    // 64 KiB of zeros on both sides: a reread span (at most 64 KiB) of the
    // scenario's words then never reaches words of the fake's own memory,
    // which come and go, and a span that does not read whole loses all its words.
    constexpr std::size_t kPadding = std::size_t{64} << 10;
    // kPadding is added at both ends and the scenario starts kPadding bytes in, so heap offsets 0
    // to kHeapBytes lie between the two pads.
    const std::uint64_t heap = game.allocate(ClockScenario::kHeapBytes + 2 * kPadding) + kPadding;
    return ClockScenario([&game](std::uint64_t address, std::span<const std::uint8_t> bytes) { game.write(address, bytes); },
                         heap, game.image_base());
}

}  // namespace tarvo::test
