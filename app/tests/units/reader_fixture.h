// A unit world in a memory image, read through discover_unit_layout with a
// hand-moved clock and the "mem: " lines caught.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/units/unit_layout.h"
#include "support/memory_image.h"
#include "support/unit_clock.h"
#include "support/unit_world.h"

namespace tarvo::test {

class ImageReader {
public:
    explicit ImageReader(const UnitWorld& world, WorldPlace place = {}) : place_(place) {
        auto image = world_image(place_);
        image_ = image.get();
        client = image_client(std::move(image));
        rewrite(world);
        state.clock = &clock;
        state.log = [this](std::string_view line) { lines.emplace_back(line); };
    }

    // Builds the world again (the same layout for the same shape) and writes it.
    void rewrite(const UnitWorld& world) {
        built = build_unit_world(world, place_);
        write_world(*image_, built);
    }

    std::vector<PlayerArmy> read() { return discover_unit_layout(state, client, built.lineup); }
    // Moves the clock past the army cache, then reads.
    std::vector<PlayerArmy> read_later(std::chrono::milliseconds step = std::chrono::seconds(1)) {
        clock.advance(step);
        return read();
    }
    // The lines logged since the last call.
    std::vector<std::string> take_lines() { return std::exchange(lines, {}); }

    MemoryImage& image() { return *image_; }

    GameClient client;
    BuiltWorld built;
    ManualClock clock;
    UnitReaderState state;
    std::vector<std::string> lines;

private:
    WorldPlace place_;
    MemoryImage* image_ = nullptr;
};

// The army of a colour, or nullptr.
inline const PlayerArmy* army_of(const std::vector<PlayerArmy>& armies, std::uint32_t color) {
    for (const PlayerArmy& army : armies) {
        if (army.color == color) return &army;
    }
    return nullptr;
}

}  // namespace tarvo::test
