// A mode scenario in the fake game's image for the mode probes: small bytes
// that hold still, a byte that moves on its own, a 64 KiB chunk that turns
// unreadable, and 41 bytes that change when the client switches to the other
// mode (21 flips from 1 to 0, 20 from 3 to 2), after which one steady byte
// starts moving too. The test moves the world from the stepping clock's
// on-sleep hook with tick().
#pragma once

#include <string>
#include <vector>

#include "fake_game.h"
#include "mem/unitscan/mode_probes.h"

namespace tarvo::test {

// A fake whose image is 0x30000 bytes: three chunks.
FakeGameOptions mode_scenario_options();

class ModeScenario {
public:
    // Plants the bytes of the first mode in the fake's image.
    explicit ModeScenario(FakeGame& game);

    // What happens while a probe sleeps: the moving bytes move on; the first
    // time, the middle chunk turns unreadable.
    void tick();
    // The client switches to the other mode.
    void switch_mode();

    // What --modesnap writes in the first mode: every byte 1 to 4 of the
    // image file and of the planted bytes, but the moving byte and the chunk
    // that turns unreadable.
    std::vector<ModeByte> expected_snapshot() const;
    // The --modediff report after switch_mode() for a snapshot of that many records.
    std::string expected_difference(std::size_t recorded) const;

private:
    void put(std::uint32_t offset, std::uint8_t value);

    FakeGame& game_;
    std::vector<std::uint8_t> image_;  // the first mode's bytes
    std::uint8_t moving_ = 2;
    std::uint8_t timer_ = 4;
    bool switched_ = false;
    bool chunk_closed_ = false;
};

}  // namespace tarvo::test
