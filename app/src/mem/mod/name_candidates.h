// Where a slot keeps the pointer to its player's name: a word some distance
// before the slot's record that points at the name text, or at a pointer to it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mem/mod/game_client.h"

namespace tarvo {

struct NameCandidate {
    std::uint64_t back_offset = 0;  // the pointer word lies at A - back_offset
    bool indirect = false;          // the word points at a pointer to the text

    bool operator==(const NameCandidate&) const = default;
};

// Names are C strings of fewer than this many bytes.
inline constexpr std::size_t kMaxNameBytes = 96;

// The addresses a client's region list showed readable when it was taken.
class ReadableAddresses {
public:
    explicit ReadableAddresses(const GameClient& client);
    bool contains(std::uint64_t address) const;
    // Between the lowest readable address and the end of the highest region
    // (false when nothing is readable); decided without a branch, for loops
    // over many words, most of which point below or above all memory.
    bool within_bounds(std::uint64_t address) const { return address - lowest_ < highest_end_ - lowest_; }

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;  // [base, end), ascending
    std::uint64_t lowest_ = 0;
    std::uint64_t highest_end_ = 0;
};

// What the words before slots point at, remembered for one search: the slots
// of one match, and the many records of hostile memory, hold the same
// pointers over and over, and each is followed once. With `readable`, a
// pointer outside it leads nowhere without a read (most words that look like
// pointers point at nothing).
class NameTargets {
public:
    explicit NameTargets(const GameClient& client, const ReadableAddresses* readable = nullptr)
        : client_(client), readable_(readable) {}

    const GameClient& client() const { return client_; }
    // is_name_like and read_process_pointer at the address.
    bool name_like(std::uint64_t address);
    std::optional<std::uint64_t> pointer(std::uint64_t address);

private:
    bool may_read(std::uint64_t address) const { return readable_ == nullptr || readable_->contains(address); }

    const GameClient& client_;
    const ReadableAddresses* readable_;
    std::unordered_map<std::uint64_t, bool> name_like_;
    std::unordered_map<std::uint64_t, std::optional<std::uint64_t>> pointer_;
};

// The 8-byte words from A - 2084 (rounded down to a multiple of 8) to A - 36
// that lead to a name-like text, directly or through one more pointer; nearest
// to A first. None below A = 2084.
std::vector<NameCandidate> name_pointer_candidates(const GameClient& client, std::uint64_t slot);
std::vector<NameCandidate> name_pointer_candidates(std::uint64_t slot, NameTargets& targets);

// The words the candidates of a slot are taken from: [base, base + size)
// (size 0 below A = 2084).
struct NameWindow {
    std::uint64_t base = 0;
    std::size_t size = 0;
};
NameWindow name_window(std::uint64_t slot);
// The candidates in the bytes read from the slot's window (as far as they were readable).
std::vector<NameCandidate> name_pointer_candidates_in(std::uint64_t slot, std::span<const std::uint8_t> bytes,
                                                      NameTargets& targets);
// The candidate that a word at A - back_offset holding `value` gives, if any.
std::optional<NameCandidate> name_candidate_of_word(std::uint64_t back_offset, std::uint64_t value,
                                                    NameTargets& targets);

// 2 to 24 characters, at least one a letter or digit, no "%".
bool is_name_like_text(std::string_view text);
// A C string of fewer than 96 bytes at the address that is name-like.
bool is_name_like(const GameClient& client, std::uint64_t address);

// The text a candidate leads to: the pointer at A - back_offset (and the one
// it points at when indirect), then a C string of fewer than 96 bytes.
std::optional<std::string> name_text_at(const GameClient& client, std::uint64_t slot, std::uint64_t back_offset,
                                        bool indirect);

// The first text among the candidates, in order, that contains "#".
std::optional<std::string> first_tagged_name(const GameClient& client, std::uint64_t slot,
                                             const std::vector<NameCandidate>& candidates);
bool any_tagged_name(const GameClient& client, std::uint64_t slot, const std::vector<NameCandidate>& candidates);

// The battle tag of an observer slot: the first tagged text of its candidates.
std::optional<std::string> observer_slot_tag(const GameClient& client, std::uint64_t observer_slot);

// "-0x{back offset in hex} {text}" for the text at a back offset.
std::optional<std::string> label_string_at_back_offset(const GameClient& client, std::uint64_t slot,
                                                       std::uint64_t back_offset, bool indirect);

}  // namespace tarvo
