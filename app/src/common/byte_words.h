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

// The `count` bytes at `bytes` (at most 8); the rest of the word is `fill`,
// chosen by the caller so that padding never passes a test.
inline std::uint64_t load(const char* bytes, std::size_t count, unsigned char fill) {
    std::uint64_t word = kOnes * fill;
    std::memcpy(&word, bytes, count);
    return word;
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
