/*
 * Turns snapshots and object reads into text lines for inspecting the game's memory: per-offset
 * summaries that score how well a word matches lineup owner ids, samples of four-character codes,
 * army and hero summaries, object flag bytes, raw 320-byte records and words of the client's
 * image. Most functions map their inputs in order, one line or value per offset, address or army,
 * so callers can pair results with what they passed.
 */
#include "mem/units/research_pieces.h"

#include <algorithm>
#include <iterator>
#include <map>

#include <fmt/format.h>

#include "common/arithmetic.h"
#include "mem/mod/process_read.h"
#include "mem/units/byte_fields.h"
#include "mem/units/game_codes.h"
#include "mem/unitscan/sort_routines.h"

namespace tarvo {

namespace {

// At most 12 value:count pairs are printed per offset line.
constexpr std::size_t kDistinctValuesShown = 12;
constexpr std::size_t kFourccSamples = 6;
constexpr std::size_t kRecordBytes = 320;

std::vector<ValueCount> distinct_value_counts(const std::vector<std::uint32_t>& values) {
    std::map<std::uint32_t, std::uint64_t> counts;
    // Repeated values fold into one entry. Example: 3, 5, 3 gives 3:2 and 5:1.
    for (std::uint32_t value : values) ++counts[value];
    std::vector<ValueCount> distinct;
    for (auto [value, count] : counts) distinct.push_back({value, count});
    sort_value_counts_by_value(distinct);
    return distinct;
}

std::uint8_t low_byte_or_255(const GameClient& client, std::uint64_t address) {
    std::optional<std::uint32_t> word = read_process_u32(client, address);
    // An unreadable word shows as 255, the same as a real low byte of 0xff.
    return word ? static_cast<std::uint8_t>(*word & 0xff) : 255;
}

}  // namespace

std::vector<OffsetCandidateLine> format_owner_offset_candidates(const std::vector<std::uint64_t>& offsets,
                                                                const std::vector<Snapshot>& snapshots,
                                                                const std::vector<std::uint32_t>& owner_ids) {
    auto is_owner = [&](std::uint32_t value) {
        return std::find(owner_ids.begin(), owner_ids.end(), value) != owner_ids.end();
    };
    std::vector<OffsetCandidateLine> lines;
    for (std::uint64_t offset : offsets) {
        std::vector<std::uint32_t> values;
        for (const Snapshot& snapshot : snapshots) {
            // Snapshots too short for a word at this offset are left out, so n counts only
            // readable values.
            if (auto value = u32_at(snapshot, offset)) values.push_back(*value);
        }
        const std::uint64_t n = values.size();
        const std::uint64_t g = static_cast<std::uint64_t>(std::count_if(values.begin(), values.end(), is_owner));
        const std::uint64_t e = owner_ids.size();
        // An owner id counts toward v only when it appears at least n / (2e) times, and at least
        // once. Example: n = 100 and e = 4 give 12, so an id seen 12 times counts; max(e, 1) keeps
        // an empty owner list from dividing by zero.
        const std::uint64_t threshold = std::max<std::uint64_t>(n / (2 * std::max<std::uint64_t>(e, 1)), 1);
        std::vector<ValueCount> distinct = distinct_value_counts(values);
        const std::uint64_t v = static_cast<std::uint64_t>(std::count_if(
            distinct.begin(), distinct.end(),
            [&](const ValueCount& entry) { return is_owner(entry.value) && entry.count >= threshold; }));

        // The offset prints in hex, left-aligned in four columns, followed by v of e, g of n and
        // the distinct pairs.
        std::string line = fmt::format("+0x{:<4x} {} of {} slot(s) carry units, {}/{} in the lineup, ", offset, v, e, g, n);
        for (std::size_t i = 0; i < distinct.size() && i < kDistinctValuesShown; ++i) {
            if (i > 0) line += ' ';
            fmt::format_to(std::back_inserter(line), "{}:{}", distinct[i].value, distinct[i].count);
        }
        // v weighs a thousand times over g / 10. Example: v = 3 and g = 80 score 3008; the
        // wrapping helpers wrap instead of overflowing.
        std::uint64_t score = wrapping_add(wrapping_mul<std::uint64_t>(v, 1000), g / 10);
        lines.push_back({offset, score, std::move(line)});
    }
    return lines;
}

std::vector<std::string> collect_fourcc_texts_at(const std::vector<Snapshot>& snapshots, std::uint64_t offset,
                                                 std::size_t limit) {
    std::vector<std::string> texts;
    for (const Snapshot& snapshot : snapshots) {
        // Stops at `limit` texts; short snapshots and values that fourcc_text rejects are skipped,
        // so fewer may come back.
        if (texts.size() >= limit) break;
        std::optional<std::uint32_t> value = u32_at(snapshot, offset);
        if (!value) continue;
        if (std::optional<std::string> text = fourcc_text(*value)) texts.push_back(std::move(*text));
    }
    return texts;
}

std::vector<OffsetCandidateLine> format_offset_fourcc_samples(const std::vector<std::uint64_t>& offsets,
                                                              const std::vector<Snapshot>& snapshots) {
    std::vector<OffsetCandidateLine> lines;
    for (std::uint64_t offset : offsets) {
        std::size_t distinct = count_distinct_u32_at(snapshots, offset);
        std::vector<std::string> samples = collect_fourcc_texts_at(snapshots, offset, kFourccSamples);
        // These lines carry a score of 0.
        lines.push_back({offset, 0, fmt::format("+0x{:<4x} {} distinct, e.g. {}", offset, distinct,
                                                fmt::join(samples, " "))});
    }
    return lines;
}

std::vector<std::string> format_army_summaries(const std::vector<PlayerArmy>& armies) {
    std::vector<std::string> lines;
    for (const PlayerArmy& army : armies) {
        std::uint32_t units = 0;
        // Unit counts add with wrapping. Example: colour 2, 5 workers, counts 3 and 4 and one hero
        // X at level 3 give "2:w5 u7 X/3".
        for (const CodeCount& entry : army.units) units = wrapping_add(units, entry.count);
        lines.push_back(fmt::format("{}:w{} u{} {}", army.color, army.workers, units,
                                    fmt::join(format_hero_labels(army.heroes), ",")));
    }
    return lines;
}

std::vector<std::string> format_hero_labels(const std::vector<ArmyHero>& heroes) {
    std::vector<std::string> labels;
    for (const ArmyHero& hero : heroes) {
        // The level follows a slash only when it is known.
        labels.push_back(hero.level ? fmt::format("{}/{}", hero.code, *hero.level) : hero.code);
    }
    return labels;
}

std::vector<std::string> format_object_flag_bytes(const GameClient& client, const std::vector<std::uint64_t>& objects,
                                                  std::size_t limit) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < objects.size() && i < limit; ++i) {
        // Only the first `limit` objects; the low bytes of the words at +88 and +96 print as a/b,
        // and wrapping_add lets addresses near the top wrap instead of overflowing.
        texts.push_back(fmt::format("{}/{}", low_byte_or_255(client, wrapping_add<std::uint64_t>(objects[i], 88)),
                                    low_byte_or_255(client, wrapping_add<std::uint64_t>(objects[i], 96))));
    }
    return texts;
}

std::vector<std::optional<std::vector<std::uint8_t>>> snapshot_objects(const GameClient& client,
                                                                       const std::vector<std::uint64_t>& addresses) {
    std::vector<std::optional<std::vector<std::uint8_t>>> records;
    // Partial reads of up to 320 bytes, one entry per address in order.
    for (std::uint64_t address : addresses) records.push_back(read_process_bytes_partial(client, address, kRecordBytes));
    return records;
}

std::vector<std::optional<std::uint32_t>> read_image_words(const GameClient& client,
                                                           const std::vector<std::uint64_t>& offsets) {
    std::vector<std::optional<std::uint32_t>> words;
    // Offsets are relative to the client's module base.
    for (std::uint64_t offset : offsets) words.push_back(read_process_u32(client, wrapping_add(client.module_base, offset)));
    return words;
}

}  // namespace tarvo
