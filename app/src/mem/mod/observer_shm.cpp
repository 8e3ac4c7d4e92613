#include "mem/mod/observer_shm.h"

#include <algorithm>
#include <iostream>

#include "common/little_endian.h"
#include "common/utf8.h"
#include "platform/shared_memory.h"

namespace tarvo {

namespace {

constexpr std::size_t kGameNameOffset = 14;
constexpr std::size_t kMapNameOffset = 270;
constexpr std::size_t kBlockNameBytes = 256;
constexpr std::size_t kSlotNameBytes = 36;
constexpr std::size_t kSlotRaceOffset = 37;
constexpr std::size_t kSlotStateOffset = 47;
constexpr std::size_t kFirstBytesShown = 32;
constexpr std::size_t kNonZeroBytesShown = 16;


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
        digits.insert(digits.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (digits.size() < 2) digits.insert(digits.begin(), '0');
    out += digits;
}

}  // namespace

void ShmDiagnostics::report_failure(const std::string& line) {
    std::lock_guard<std::mutex> hold(mutex_);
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
    static ShmDiagnostics diagnostics(std::cerr);
    return diagnostics;
}

std::string shm_first_bytes_line(std::span<const std::uint8_t> block) {
    std::string line = "shm: mapping opened ok, first 32 bytes = [";
    std::size_t shown = std::min(block.size(), kFirstBytesShown);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) line += ", ";
        append_hex2(line, block[i]);
    }
    return line + "]";
}

std::string shm_first_non_zero_line(std::span<const std::uint8_t> block) {
    std::string line = "shm: first non-zero bytes past offset 4 (index, value): [";
    std::size_t found = 0;
    for (std::size_t i = 4; i < block.size() && found < kNonZeroBytesShown; ++i) {
        if (block[i] == 0) continue;
        if (found++ > 0) line += ", ";
        line += "(";
        append_hex2(line, i);
        line += ", ";
        append_hex2(line, block[i]);
        line += ")";
    }
    return line + "]";
}

ShmSnapshot parse_observer_block(std::span<const std::uint8_t> block) {
    ShmSnapshot snapshot;
    if (block.size() < kShmBlockSize) return snapshot;
    const std::uint8_t* b = block.data();
    snapshot.header_word = load_le_u32(b);
    snapshot.in_game = b[8] != 0;
    snapshot.clock_ms = load_le_u32(b + 9);
    snapshot.active_players = b[13];
    snapshot.game_name = block_text(block.subspan(kGameNameOffset, kBlockNameBytes));
    snapshot.map_name = block_text(block.subspan(kMapNameOffset, kBlockNameBytes));
    for (std::size_t k = 0; k < kShmSlotCount; ++k) {
        std::span<const std::uint8_t> slot = block.subspan(kShmSlotsOffset + k * kShmSlotStride, kSlotStateOffset + 1);
        std::uint8_t state = slot[kSlotStateOffset];
        if (state == 0) continue;
        std::string name = block_text(slot.first(kSlotNameBytes));
        if (name.empty()) continue;
        snapshot.slots.push_back({std::move(name), slot[kSlotRaceOffset], state});
    }
    return snapshot;
}

ShmSnapshot read_observer_shm(std::string_view name, ShmDiagnostics& diagnostics) {
    platform::SharedMemoryView view;
    if (int code = view.open(name); code != 0) {
        diagnostics.report_failure("shm: OpenFileMappingW failed, GetLastError=" + std::to_string(code) +
                                   " (2=not found: WC3 nie jest w meczu; 5=access denied: WC3/tarvo maja rozne "
                                   "uprawnienia, np. jedno jako admin)");
        return {};
    }
    if (int code = view.map(); code != 0) {
        diagnostics.report_failure("shm: MapViewOfFile failed, GetLastError=" + std::to_string(code));
        return {};
    }
    std::span<const std::uint8_t> block = view.bytes();
    // A shorter block is not the game's: nothing past its end is read.
    if (block.size() < kShmBlockSize) {
        diagnostics.report_failure("shm: mapping holds " + std::to_string(block.size()) + " bytes, the block needs " +
                                   std::to_string(kShmBlockSize));
        return {};
    }
    diagnostics.report_success();
    if (diagnostics.count_open()) {
        diagnostics.write(shm_first_bytes_line(block));
        diagnostics.write(shm_first_non_zero_line(block));
    }
    return parse_observer_block(block);
}

ShmSnapshot read_observer_shm() { return read_observer_shm(kObserverShmName, process_shm_diagnostics()); }

}  // namespace tarvo
