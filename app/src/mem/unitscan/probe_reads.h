// Small reads of game memory that several probes share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mem/mod/game_client.h"

namespace tarvo {

// The type id at object + 0x5C as a FourCC text.
std::optional<std::string> read_fourcc_5c(const GameClient& client, std::uint64_t object);

// The type id of the object that the record's pointer at +0x98 leads to (its
// u32 at +0x70), as a FourCC text.
std::optional<std::string> read_linked_fourcc(const GameClient& client, std::uint64_t record);

// A word sampled earlier, and how it stands now.
struct WordSample {
    std::uint64_t address = 0;
    std::uint32_t earlier = 0;
};
struct AdvancedWord {
    std::uint64_t address = 0;
    std::uint32_t now = 0;
    std::uint32_t rise = 0;

    bool operator==(const AdvancedWord&) const = default;
};

// Re-reads the word: kept when it rose by expected / 2 to 2 x expected.
std::optional<AdvancedWord> keep_if_advanced(const GameClient& client, std::uint32_t expected, WordSample sample);

}  // namespace tarvo
