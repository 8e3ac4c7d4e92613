// The archive index: which data archive, at which offset, holds each record,
// and the reading of one record out of its archive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "casc/blte.h"
#include "common/result.h"

namespace tarvo {

// The first 9 bytes of a record's encoding key: how every table names a record.
using KeyPrefix = std::array<std::uint8_t, 9>;

// 18 lower-case hexadecimal digits, first byte first.
std::string key_prefix_hex(const KeyPrefix& key);

// Hashes with a per-process seed, so that a crafted index cannot pile its keys
// into one bucket.
struct KeyPrefixHash {
    std::size_t operator()(const KeyPrefix& key) const noexcept;
};

struct ArchiveLocation {
    std::uint16_t archive = 0;  // the number in the name data.NNN
    std::uint32_t offset = 0;   // of the record's 30-byte entry header
    std::uint32_t size = 0;     // as the index states it; reading uses the entry header's size
};

using ArchiveIndex = std::unordered_map<KeyPrefix, ArchiveLocation, KeyPrefixHash>;

// Every current index file (the highest version of each bucket) of the data folder.
Result<ArchiveIndex> load_archive_index(const std::filesystem::path& data_dir);

// The decoded content of the record that `key` names.
Result<std::string> read_encoded_file(const std::filesystem::path& data_dir, const ArchiveIndex& index, const KeyPrefix& key);

// Appends that content to `out`, refused as decode_blte_append refuses when
// `out` would grow past `max_total` bytes.
Status append_encoded_file(const std::filesystem::path& data_dir, const ArchiveIndex& index, const KeyPrefix& key,
                           std::string& out, std::size_t max_total);

// Hands that content to `sink` in pieces, as decode_blte_pieces does.
Result<std::size_t> decode_encoded_file_pieces(const std::filesystem::path& data_dir, const ArchiveIndex& index,
                                               const KeyPrefix& key, const BltePieceSink& sink, std::size_t max_total,
                                               std::size_t already);

}  // namespace tarvo
