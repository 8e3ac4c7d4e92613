/*
 * Reads small fields at fixed offsets in a client's memory, and each failed read gives none.
 * keep_if_advanced re-reads a sampled word and keeps it only if it rose by roughly the expected
 * amount.
 */
#include "mem/unitscan/probe_reads.h"

#include "common/arithmetic.h"
#include "mem/mod/process_read.h"
#include "mem/units/game_codes.h"

namespace tarvo {

std::optional<std::string> read_fourcc_5c(const GameClient& client, std::uint64_t object) {
    std::optional<std::uint32_t> id = read_process_u32(client, wrapping_add<std::uint64_t>(object, 0x5c));
    if (!id) return std::nullopt;
    return fourcc_text(*id);
}

std::optional<std::string> read_linked_fourcc(const GameClient& client, std::uint64_t record) {
    std::optional<std::uint64_t> object = read_process_pointer(client, wrapping_add<std::uint64_t>(record, 0x98));
    if (!object) return std::nullopt;
    std::optional<std::uint32_t> id = read_process_u32(client, *object + 0x70);
    if (!id) return std::nullopt;
    return fourcc_text(*id);
}

std::optional<AdvancedWord> keep_if_advanced(const GameClient& client, std::uint32_t expected, WordSample sample) {
    std::optional<std::uint32_t> now = read_process_u32(client, sample.address);
    // A failed read drops the word, and so does a word that fell, which includes a u32 that
    // wrapped around.
    if (!now || *now < sample.earlier) return std::nullopt;
    std::uint32_t rise = *now - sample.earlier;
    // Widening to u64 keeps expected * 2 from overflowing. Expected 100 keeps rises from 50 to
    // 200. Expected 1 keeps 0 to 2, since 1 / 2 is 0.
    if (rise < expected / 2 || std::uint64_t{rise} > std::uint64_t{expected} * 2) return std::nullopt;
    return AdvancedWord{sample.address, *now, rise};
}

}  // namespace tarvo
