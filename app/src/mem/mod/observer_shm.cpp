/*
 * Reads the observer shared-memory block and turns it into an ShmSnapshot. read_observer_shm opens
 * the named mapping, checks that it is at least the block size, copies the header and the head of
 * each slot, and parses them. Each failure goes to ShmDiagnostics, which prints a failure line
 * only when it differs from the previous one and forgets it after a success. When count_open()
 * holds, a successful read also writes the first header bytes and the first non-zero bytes of the
 * block. The default diagnostics are one process-wide instance writing to standard error.
 */
#include "mem/mod/observer_shm.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "common/little_endian.h"
#include "common/utf8.h"
#include "platform/shared_memory.h"

namespace tarvo {

namespace {

// The header layout as parse_observer_block reads it: a u32 word at 0, the in-game flag at 8, the
// clock at 9, the active player count at 13, then two 256-byte names at 14 and 270.
constexpr std::size_t kGameNameOffset = 14;
constexpr std::size_t kMapNameOffset = 270;
constexpr std::size_t kBlockNameBytes = 256;
// Within a slot head: the name in its first 36 bytes, the race at 37 and the slot state at 47.
constexpr std::size_t kSlotNameBytes = 36;
constexpr std::size_t kSlotRaceOffset = 37;
constexpr std::size_t kSlotStateOffset = 47;
constexpr std::size_t kFirstBytesShown = 32;
constexpr std::size_t kNonZeroBytesShown = 16;
// The search for non-zero bytes reads the block in pieces of this size.
constexpr std::size_t kSearchChunkBytes = std::size_t{1} << 20;

// The bytes before the first zero (all of them without one). Names are UTF-8
// when they are valid UTF-8; anything else is taken as Latin-1.
std::string block_text(std::span<const std::uint8_t> field) {
    auto zero = std::find(field.begin(), field.end(), std::uint8_t{0});
    std::string_view bytes(reinterpret_cast<const char*>(field.data()), static_cast<std::size_t>(zero - field.begin()));
    return is_valid_utf8(bytes) ? std::string(bytes) : decode_latin1(bytes);
}

void append_hex2(std::string& out, std::size_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    do {
        // Digits are prepended low nibble first, so 0x1a3 builds "3", "a3", "1a3"; one-digit
        // values get a leading zero, and longer ones are not cut.
        digits.insert(digits.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (digits.size() < 2) digits.insert(digits.begin(), '0');
    out += digits;
}

// The header and the head of every slot; false when a read came back short
// (the object shrank after its size was taken).
bool read_block_parts(const platform::SharedMemoryFile& file, ShmBlockParts& parts) {
    // Each read must return its full size, for the header and for every slot head alike; the slots
    // sit kShmSlotStride apart, starting at kShmSlotsOffset.
    if (file.read(0, parts.header) != parts.header.size()) return false;
    for (std::size_t k = 0; k < kShmSlotCount; ++k) {
        if (file.read(kShmSlotsOffset + k * kShmSlotStride, parts.slots[k]) != kShmSlotHeadBytes) return false;
    }
    return true;
}

// The first non-zero bytes from offset 4 up to the end of the block (not of
// the object, which may be larger); a read that ends early ends the search.
std::vector<ShmByte> first_non_zero_bytes(const platform::SharedMemoryFile& file) {
    std::vector<ShmByte> found;
    std::vector<std::uint8_t> chunk(kSearchChunkBytes);
    // Stops at the block end or once 16 bytes are found; the offset advances by what was read, so
    // the chunks tile the block without gaps.
    for (std::uint64_t offset = 4; offset < kShmBlockSize && found.size() < kNonZeroBytesShown;) {
        std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), kShmBlockSize - offset));
        std::size_t got = file.read(offset, std::span(chunk).first(wanted));
        for (std::size_t i = 0; i < got && found.size() < kNonZeroBytesShown;) {
            std::uint64_t word = 0;
            // Only whole zero words are skipped; a word with any non-zero byte advances one byte
            // at a time, and a tail shorter than 8 bytes always goes byte by byte.
            if (i + sizeof word <= got && (std::memcpy(&word, chunk.data() + i, sizeof word), word == 0)) {
                i += sizeof word;  // the block is mostly zeros: skip them a word at a time
                continue;
            }
            if (chunk[i] != 0) found.push_back({offset + i, chunk[i]});
            ++i;
        }
        if (got < wanted) break;
        offset += got;
    }
    return found;
}

}  // namespace

void ShmDiagnostics::report_failure(const std::string& line) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Repeated identical failures print once; report_success clears the stored line, so the same
    // failure prints again after a recovery.
    if (line == last_failure_) return;
    last_failure_ = line;
    out_ << line << '\n' << std::flush;
}

void ShmDiagnostics::report_success() {
    std::lock_guard<std::mutex> hold(mutex_);
    last_failure_.clear();
}

void ShmDiagnostics::write(const std::string& line) {
    std::lock_guard<std::mutex> hold(mutex_);
    out_ << line << '\n' << std::flush;
}

ShmDiagnostics& process_shm_diagnostics() {
    // A function-local static gives one instance per process, built on first use.
    static ShmDiagnostics diagnostics(std::cerr);
    return diagnostics;
}

std::string shm_first_bytes_line(std::span<const std::uint8_t> block_start) {
    std::string line = "shm: mapping opened ok, first 32 bytes = [";
    std::size_t shown = std::min(block_start.size(), kFirstBytesShown);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) line += ", ";
        append_hex2(line, block_start[i]);
    }
    return line + "]";
}

std::string shm_first_non_zero_line(const std::vector<ShmByte>& bytes) {
    std::string line = "shm: first non-zero bytes past offset 4 (index, value): [";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) line += ", ";
        line += "(";
        append_hex2(line, bytes[i].offset);
        line += ", ";
        append_hex2(line, bytes[i].value);
        line += ")";
    }
    return line + "]";
}

ShmSnapshot parse_observer_block(const ShmBlockParts& parts) {
    ShmSnapshot snapshot;
    const std::uint8_t* b = parts.header.data();
    snapshot.header_word = load_le_u32(b);
    snapshot.in_game = b[8] != 0;
    // The clock is read little-endian and unaligned, from offset 9.
    snapshot.clock_ms = load_le_u32(b + 9);
    snapshot.active_players = b[13];
    snapshot.game_name = block_text(std::span(parts.header).subspan(kGameNameOffset, kBlockNameBytes));
    snapshot.map_name = block_text(std::span(parts.header).subspan(kMapNameOffset, kBlockNameBytes));
    for (const auto& slot : parts.slots) {
        std::uint8_t state = slot[kSlotStateOffset];
        // Slots with state 0 or an empty name are left out, so snapshot.slots holds only the
        // occupied slots, in block order.
        if (state == 0) continue;
        std::string name = block_text(std::span(slot).first(kSlotNameBytes));
        if (name.empty()) continue;
        snapshot.slots.push_back({std::move(name), slot[kSlotRaceOffset], state});
    }
    return snapshot;
}

ShmSnapshot read_observer_shm(std::string_view name, ShmDiagnostics& diagnostics) {
    platform::SharedMemoryFile file;
    if (int code = file.open(name); code != 0) {
        diagnostics.report_failure("shm: OpenFileMappingW failed, GetLastError=" + std::to_string(code) +
                                   " (2=not found: WC3 nie jest w meczu; 5=access denied: WC3/tarvo maja rozne "
                                   "uprawnienia, np. jedno jako admin)");
        return {};
    }
    std::uint64_t size = 0;
    if (int code = file.size(size); code != 0) {
        diagnostics.report_failure("shm: MapViewOfFile failed, GetLastError=" + std::to_string(code));
        return {};
    }
    // A shorter block is not the game's: nothing past its end is read.
    if (size < kShmBlockSize) {
        diagnostics.report_failure("shm: mapping holds " + std::to_string(size) + " bytes, the block needs " +
                                   std::to_string(kShmBlockSize));
        return {};
    }
    ShmBlockParts parts;
    if (!read_block_parts(file, parts)) {
        diagnostics.report_failure("shm: the block became shorter while it was read");
        return {};
    }
    diagnostics.report_success();
    // The byte dumps follow a success only while count_open() returns true; the non-zero search
    // then reads the block again in 1 MiB pieces.
    if (diagnostics.count_open()) {
        diagnostics.write(shm_first_bytes_line(parts.header));
        diagnostics.write(shm_first_non_zero_line(first_non_zero_bytes(file)));
    }
    return parse_observer_block(parts);
}

ShmSnapshot read_observer_shm() { return read_observer_shm(kObserverShmName, process_shm_diagnostics()); }

}  // namespace tarvo
