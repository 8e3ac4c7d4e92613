// Report pieces of the memory research commands: the candidate lines for the
// owner and type id fields of unit objects, the army lines, and small direct
// reads of objects, resource records and image words. None of them fails:
// unreadable memory gives 255, none or a skipped snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mem/mod/game_client.h"
#include "mem/units/army.h"
#include "mem/units/layout_search.h"

namespace tarvo {

struct OffsetCandidateLine {
    std::uint64_t offset = 0;
    std::uint64_t score = 0;  // 0 for the type id lines
    std::string line;

    bool operator==(const OffsetCandidateLine&) const = default;
};

// Per offset, in order, how well the u32 values there match the lineup's
// owner ids: "+0x70   2 of 2 slot(s) carry units, 30/40 in the lineup, 0:30 1:10",
// scored v x 1000 + g / 10.
std::vector<OffsetCandidateLine> format_owner_offset_candidates(const std::vector<std::uint64_t>& offsets,
                                                                const std::vector<Snapshot>& snapshots,
                                                                const std::vector<std::uint32_t>& owner_ids);

// The FourCC texts of the u32 values at the offset, in snapshot order, at
// most `limit`; snapshots too short for the value and values without a text
// are skipped.
std::vector<std::string> collect_fourcc_texts_at(const std::vector<Snapshot>& snapshots, std::uint64_t offset,
                                                 std::size_t limit);

// Per offset, in order: "+0x70   3 distinct, e.g. hpea hfoo hfoo".
std::vector<OffsetCandidateLine> format_offset_fourcc_samples(const std::vector<std::uint64_t>& offsets,
                                                              const std::vector<Snapshot>& snapshots);

// One line per army: "{colour}:w{workers} u{units} {hero labels joined by ,}".
std::vector<std::string> format_army_summaries(const std::vector<PlayerArmy>& armies);

// "Hpal/3", or the code alone when the level is unknown.
std::vector<std::string> format_hero_labels(const std::vector<ArmyHero>& heroes);

// For the first `limit` objects: "{a}/{b}", the low bytes of the u32 words
// at +88 and +96 (255 when unreadable).
std::vector<std::string> format_object_flag_bytes(const GameClient& client, const std::vector<std::uint64_t>& objects,
                                                  std::size_t limit);

// Per address: the first 1 to 320 bytes that read, or none.
std::vector<std::optional<std::vector<std::uint8_t>>> snapshot_objects(const GameClient& client,
                                                                       const std::vector<std::uint64_t>& addresses);

// Per image offset: the u32 at module base + offset (the sum wraps), or none.
std::vector<std::optional<std::uint32_t>> read_image_words(const GameClient& client,
                                                           const std::vector<std::uint64_t>& offsets);

}  // namespace tarvo
