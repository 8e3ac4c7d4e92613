// --unitscan after the unit walk: which units are heroes, a few ordinary
// units beside them, illusions (copies of a hero with its type and owner) and
// the bit that tells them apart, and section 3 with each hero's object line
// and its documented hero-data link (+0x730, pointing back at +0x68).
#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "common/debug_form.h"
#include "common/little_endian.h"
#include "mem/mod/process_read.h"
#include "mem/units/byte_fields.h"
#include "mem/units/game_codes.h"
#include "mem/unitscan/unit_walk.h"

namespace tarvo {

namespace {

// The number of ordinary units printed beside the heroes, and the caps on bit-30 lines, hero
// blocks and candidate lines below.
constexpr std::size_t kUnitSamples = 6;
constexpr std::size_t kBit30Lines = 8;
constexpr std::size_t kHeroBlocks = 4;
// The documented hero-data link: the unit's +0x730 points to a block whose +0x68 points back to
// the unit.
constexpr std::size_t kHeroDataLink = 0x730;
constexpr std::size_t kHeroDataBack = 0x68;
constexpr std::size_t kSearchBytes = 512;
constexpr std::size_t kCandidateLines = 8;
constexpr std::uint32_t kBit30 = 0x40000000;

std::optional<std::string> type_text(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::optional<std::uint32_t> value = u32_at(bytes, offset);
    return value ? fourcc_text(*value) : std::nullopt;
}

// The owner colour is read at +0x58 of the copy, independent of the walk's owner offset.
std::optional<std::uint32_t> owner_colour(const ObjectSnapshot& snapshot) { return u32_at(snapshot.bytes, 0x58); }

// Heroes of the human player first, each group in walk order.
std::vector<const ObjectSnapshot*> heroes_in_order(const UnitWalk& walk) {
    std::vector<const ObjectSnapshot*> heroes;
    for (const ObjectSnapshot& snapshot : walk.snapshots) {
        if (is_hero_type_id(snapshot.bytes, walk.type_id_offset)) heroes.push_back(&snapshot);
    }
    if (walk.human_colour) {
        // true > false puts the human player's heroes first while stable_sort keeps walk order
        // within each group; [enemy A, own B, enemy C, own D] becomes [B, D, A, C].
        std::stable_sort(heroes.begin(), heroes.end(), [&](const ObjectSnapshot* a, const ObjectSnapshot* b) {
            return (owner_colour(*a) == walk.human_colour) > (owner_colour(*b) == walk.human_colour);
        });
    }
    return heroes;
}

void write_illusions(std::string& report, const UnitWalk& walk) {
    auto out = std::back_inserter(report);
    std::vector<IllusionPair> pairs = find_illusion_pairs(walk.snapshots, walk.type_id_offset, walk.owner_offset);
    fmt::format_to(out, "\nillusion: {} hero(es) share a type id with another unit of the same owner\n", pairs.size());
    if (pairs.empty()) return;
    std::vector<std::size_t> offsets = find_bit30_offsets(walk.snapshots, pairs);
    if (offsets.empty()) report += "          no offset has bit 30 differing across every pair\n";
    // The example values come from the first pair only; an offset is listed only if bit 30 differs
    // in every pair.
    const ObjectSnapshot& first = walk.snapshots[pairs[0].first];
    const ObjectSnapshot& second = walk.snapshots[pairs[0].second];
    for (std::size_t i = 0; i < offsets.size() && i < kBit30Lines; ++i) {
        fmt::format_to(out, "          +0x{:<4x} bit 30 differs on every pair: 0x{:08x} vs 0x{:08x}\n", offsets[i],
                       *u32_at(first.bytes, offsets[i]), *u32_at(second.bytes, offsets[i]));
    }
}

struct HeroDataCandidate {
    std::size_t unit_offset = 0;
    std::size_t back_offset = 0;
    std::uint64_t target = 0;
};

// Words of the hero's copy that lead to a block naming the hero in its first 512 bytes.
std::vector<HeroDataCandidate> search_hero_data(const UnitWalk& walk, const ObjectSnapshot& hero) {
    std::vector<HeroDataCandidate> candidates;
    // Every aligned 8-byte word of the copy that is a user pointer is followed; up to 512 bytes
    // there are scanned for the hero's object address, and only the first hit per word is
    // recorded.
    for (std::size_t u = 0; u + 8 <= hero.bytes.size(); u += 8) {
        std::uint64_t target = load_le_u64(hero.bytes.data() + u);
        if (!is_user_pointer(target)) continue;
        auto block = read_process_bytes_partial(walk.client, target, kSearchBytes);
        if (!block) continue;
        for (std::size_t k = 0; k + 8 <= block->size(); k += 8) {
            if (load_le_u64(block->data() + k) == hero.object) {
                candidates.push_back({u, k, target});
                break;
            }
        }
    }
    return candidates;
}

void check_hero_data(std::string& report, const UnitWalk& walk, const ObjectSnapshot& hero) {
    auto out = std::back_inserter(report);
    std::optional<std::uint64_t> data = read_process_pointer(walk.client, hero.object + kHeroDataLink);
    // The documented link counts only when the back pointer matches; otherwise the whole copy is
    // searched.
    if (data && read_process_pointer(walk.client, *data + kHeroDataBack) == hero.object) {
        fmt::format_to(out, "    hero data: +0x{:x} -> 0x{:012x}, +0x{:x} points back (as documented)\n", kHeroDataLink,
                       *data, kHeroDataBack);
        return;
    }
    fmt::format_to(out, "    hero data: +0x{:x} does not lead to an object pointing back; searching\n", kHeroDataLink);
    std::vector<HeroDataCandidate> candidates = search_hero_data(walk, hero);
    if (candidates.empty()) report += "    hero data: no offset in the dump leads back to this unit\n";
    for (std::size_t i = 0; i < candidates.size() && i < kCandidateLines; ++i) {
        std::optional<std::uint32_t> id = read_process_u32(walk.client, candidates[i].target + 0x70);
        std::optional<std::string> text = id ? fourcc_text(*id) : std::nullopt;
        fmt::format_to(out, "    candidate: unit+0x{:<4x} -> 0x{:012x} {:<6} back at +0x{:x}\n", candidates[i].unit_offset,
                       candidates[i].target, debug_quoted(text.value_or("-")), candidates[i].back_offset);
    }
}

}  // namespace

// A hero is a unit whose type id text starts with an uppercase letter; "Hpal" counts, "hfoo" does
// not.
bool is_hero_type_id(const std::vector<std::uint8_t>& bytes, std::size_t type_id_offset) {
    std::optional<std::string> text = type_text(bytes, type_id_offset);
    return text && text->front() >= 'A' && text->front() <= 'Z';
}

std::string describe_unit_object(const ObjectSnapshot& snapshot, std::size_t type_id_offset,
                                 std::optional<std::size_t> owner_offset) {
    // Words that are not readable in the copy print as 0, and the owner prints as "?" when the
    // owner offset is unknown.
    std::optional<std::uint32_t> slot = owner_offset ? u32_at(snapshot.bytes, *owner_offset) : std::nullopt;
    auto word = [&](std::size_t offset) { return u32_at(snapshot.bytes, offset).value_or(0); };
    return fmt::format("0x{:012x} handle 0x{:<15x} {:<6} owner={:<3} colour@0x58={:<3} 0x1c0/4/8={:x}/{:x}/{:x}",
                       snapshot.object, snapshot.owner,
                       debug_quoted(type_text(snapshot.bytes, type_id_offset).value_or("????")),
                       slot ? std::to_string(*slot) : "?", word(0x58), word(0x1c0), word(0x1c4), word(0x1c8));
}

// Only the earlier unit of a pair must be a hero; it is compared with every later unit, and a hero
// matching two units gives two pairs.
std::vector<IllusionPair> find_illusion_pairs(const std::vector<ObjectSnapshot>& snapshots, std::size_t type_id_offset,
                                              std::optional<std::size_t> owner_offset) {
    std::vector<IllusionPair> pairs;
    // Pairs need an owner to compare, so without the owner offset none are found.
    if (!owner_offset) return pairs;
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        if (!is_hero_type_id(snapshots[i].bytes, type_id_offset)) continue;
        for (std::size_t j = i + 1; j < snapshots.size(); ++j) {
            if (type_text(snapshots[i].bytes, type_id_offset) == type_text(snapshots[j].bytes, type_id_offset) &&
                u32_at(snapshots[i].bytes, *owner_offset) == u32_at(snapshots[j].bytes, *owner_offset)) {
                pairs.push_back({i, j});
            }
        }
    }
    return pairs;
}

std::vector<std::size_t> find_bit30_offsets(const std::vector<ObjectSnapshot>& snapshots,
                                            const std::vector<IllusionPair>& pairs) {
    std::vector<std::size_t> offsets;
    // Every aligned offset below 0x900 is tested; an offset is kept when bit 30 differs in each
    // pair, for example 0x40000001 against 0x00000001.
    for (std::size_t offset = 0; offset + 4 <= 0x900; offset += 4) {
        bool every = std::all_of(pairs.begin(), pairs.end(), [&](const IllusionPair& pair) {
            auto a = u32_at(snapshots[pair.first].bytes, offset);
            auto b = u32_at(snapshots[pair.second].bytes, offset);
            return a && b && ((*a ^ *b) & kBit30) != 0;
        });
        if (every) offsets.push_back(offset);
    }
    return offsets;
}

void walk_heroes(std::string& report, const UnitWalk& walk) {
    std::vector<const ObjectSnapshot*> heroes = heroes_in_order(walk);
    fmt::format_to(std::back_inserter(report), "heroes  : {} by the capital-letter rule\n", heroes.size());
    // The first six non-hero units in walk order are printed as samples.
    std::size_t samples = 0;
    for (const ObjectSnapshot& snapshot : walk.snapshots) {
        if (samples == kUnitSamples) break;
        if (is_hero_type_id(snapshot.bytes, walk.type_id_offset)) continue;
        report += "  unit " + describe_unit_object(snapshot, walk.type_id_offset, walk.owner_offset) + "\n";
        ++samples;
    }
    write_illusions(report, walk);

    report += "\n3. heroes\n";
    if (heroes.empty()) report += "          none found \u2014 train one, or the type id offset is wrong\n";
    // At most four hero blocks, the human player's heroes first, each followed by its hero-data
    // check and its abilities.
    for (std::size_t i = 0; i < heroes.size() && i < kHeroBlocks; ++i) {
        report += "  hero " + describe_unit_object(*heroes[i], walk.type_id_offset, walk.owner_offset) + "\n";
        check_hero_data(report, walk, *heroes[i]);
        check_hero_abilities(report, walk, *heroes[i]);
    }
}

}  // namespace tarvo
