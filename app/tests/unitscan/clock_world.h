// The clock scenario in a memory image, probed on the stepping clock: every
// sleep of a probe moves the match by the slept time x the game's speed, and
// reads take no time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_read.h"
#include "mem/unitscan/probe_context.h"
#include "support/clock_scenario.h"
#include "support/manual_wait_clock.h"
#include "support/memory_image.h"
#include "support/temp_dir.h"

namespace tarvo {

struct ClockWorld {
    test::MemoryImage image;
    test::ClockScenario scenario = test::image_clock_scenario(image);
    test::ManualWaitClock clock;
    test::TempDir dir;

    ClockWorld() {
        clock.on_sleep([this](std::chrono::milliseconds slept) { scenario.advance(slept); });
    }

    // One client (pid 4242) reading the image, the files in the test's folder.
    ProbeContext context() {
        return {[this]() -> Result<std::vector<GameClient>> {
                    std::vector<GameClient> clients;
                    clients.push_back(test::image_client_view(image, 4242));
                    clients.back().version = "1.36.2.21179";
                    return clients;
                },
                &clock, dir.path(), {}};
    }

    std::string file(const std::string& name) const {
        Result<std::string> bytes = read_file_bytes(dir.file(name), 1 << 20);
        return bytes ? *bytes : "(missing)";
    }
};

inline std::string golden_path(const std::string& name) { return std::string(TARVO_UNITSCAN_GOLDEN_DIR) + "/" + name; }

}  // namespace tarvo
