// Builds synthetic game storages for tests, benchmarks and manual runs: the
// build info, the build configuration, index files, data archives with BLTE
// records, and TVFS roots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "casc/archive_index.h"

namespace tarvo::test {

// BLTE pieces. A block is its mode byte and payload.
std::string plain_block(std::string_view data);
std::string zlib_block(std::string_view data, int level = 6);
std::string nested_block(std::string_view record);

// A record whose header size is 0: the one block follows the 8-byte header.
std::string blte_single(std::string_view block);
// A record with a block table (format 0x0F or 0x10) over the given blocks.
std::string blte_record(const std::vector<std::string>& blocks, std::uint8_t table_format = 0x0F);
// The data cut into zlib blocks of `chunk_bytes`, as the game stores large files.
std::string blte_zlib_chunks(std::string_view data, std::size_t chunk_bytes, int level = 6);

// Distinct, reproducible key prefixes.
KeyPrefix test_key(std::uint64_t n);
// A 32-digit key text whose first 18 digits are the prefix.
std::string full_key_text(const KeyPrefix& key);

// Index files and data archives.
struct IndexEntry {
    KeyPrefix key{};
    std::uint16_t archive = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};
std::string index_file_bytes(const std::vector<IndexEntry>& entries, std::uint8_t offset_bits = 30);
// The 30-byte entry header (with the total size) followed by the body.
std::string archive_entry_bytes(const KeyPrefix& key, std::string_view body);

// TVFS roots. Paths use "\" between folders; a path ending with "\" is an entry
// whose name carries the separator, as the entries naming nested roots do.
struct TvfsFile {
    std::string path;
    std::vector<KeyPrefix> keys;
};
std::string tvfs_root_bytes(const std::vector<TvfsFile>& files);
std::string tvfs_root_from_tables(std::string_view path_table, std::string_view vfs_table,
                                  std::string_view container_table, std::uint8_t key_size = 9);

void write_file(const std::filesystem::path& path, std::string_view bytes);

// A whole storage, held in memory until `write`.
class StorageBuilder {
public:
    std::string build_key = "0123456789abcdef0123456789abcdef";
    std::uint8_t offset_bits = 30;
    int bucket_count = 16;
    std::uint32_t index_version = 1;

    // Records go to the current data archive (0 until changed).
    void use_archive(std::uint16_t archive) { archive_ = archive; }
    KeyPrefix add_record(std::string_view blte);
    void add_record(const KeyPrefix& key, std::string_view blte);
    // An index entry that points at a record already added (or anywhere at all).
    void add_index_entry(const IndexEntry& entry) { entries_.push_back(entry); }
    // Where the last added record lies.
    const IndexEntry& last_entry() const { return entries_.back(); }

    // A file as one zlib-compressed record; returns its key.
    KeyPrefix add_content(std::string_view content);
    // A TVFS root as a plain record; returns its key.
    KeyPrefix add_root(const std::vector<TvfsFile>& files);

    void set_config(std::string name, std::string value);
    // "vfs-root" naming this root record.
    void set_vfs_root(const KeyPrefix& root_key);
    // The next "vfs-N" entry, naming a nested root record.
    void add_nested_root(const KeyPrefix& root_key);

    // Writes .build.info, Data/config/.. and Data/data/.. under `install`.
    void write(const std::filesystem::path& install) const;

    std::size_t record_count() const { return entries_.size(); }

private:
    std::uint16_t archive_ = 0;
    std::uint64_t next_key_ = std::uint64_t{1} << 40;  // apart from the small numbers tests pick
    int next_vfs_ = 1;
    std::vector<std::string> archives_;  // by archive number
    std::vector<IndexEntry> entries_;
    std::vector<std::pair<std::string, std::string>> config_;
};

}  // namespace tarvo::test
