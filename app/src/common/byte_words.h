// Tests on eight bytes at once, held in one 64-bit word, for the text scanners
// where almost every byte is plain ASCII. Each test answers "does any byte of
// the word ...?" exactly; which byte it is the caller finds byte by byte, so
// the answers do not depend on the byte order of the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvo::byte_words {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// A word made of the `count` bytes at `bytes` (1 to 8), with fixed-size loads
// only. Fewer than 8 bytes are overlapped or repeated to fill the word, which
// suits the tests below: they ask whether any byte passes, never which one.
inline std::uint64_t load(const char* bytes, std::size_t count) {
    if (count == 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        return word;
    }
    if (count >= 4) {  // the first four and the last four, overlapping
        std::uint32_t first, last;
        std::memcpy(&first, bytes, 4);
        std::memcpy(&last, bytes + count - 4, 4);
        return first | (std::uint64_t{last} << 32);
    }
    // One to three: the last, middle and first byte, the first repeated.
    auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(bytes[i])}; };
    return (kOnes * byte(0) << 16) | (byte(count / 2) << 8) | byte(count - 1);
}

// Some byte is 0x80 or above.
inline bool has_high_byte(std::uint64_t word) { return (word & kHighBits) != 0; }

// Some byte is below `limit` (at most 0x80). The lowest byte below it borrows
// in the subtraction and sets its high bit; a byte whose own high bit is set
// is masked out by ~word, so bytes of 0x80 and above never count.
inline bool has_byte_below(std::uint64_t word, unsigned char limit) {
    return ((word - kOnes * limit) & ~word & kHighBits) != 0;
}

// Some byte equals `value`: that byte is zero after the xor.
inline bool has_byte(std::uint64_t word, unsigned char value) { return has_byte_below(word ^ (kOnes * value), 1); }

}  // namespace tarvo::byte_words
