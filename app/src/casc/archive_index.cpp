/*
 * Picks the current index file of each bucket in a data folder and reads their fixed-size entries
 * into one map from key prefix to archive location. The read functions take that map, look up the
 * key, and read the 30-byte entry header at the stated offset to learn the record's total size.
 * They then read the body that follows and give it to the BLTE decoder, whole or in pieces. Keys
 * hash with a seed drawn once per process.
 */
#include "casc/archive_index.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "casc/blte.h"
#include "platform/file_read.h"
#include "common/utf8.h"

namespace tarvo {

namespace {

// The index header is 40 bytes. Each entry is a 9-byte key, a 5-byte location and a 4-byte size.
// Each archive record starts with a 30-byte header whose bytes 16 to 19 hold the record's total
// size.
constexpr std::size_t kIndexHeaderBytes = 40;
constexpr std::size_t kIndexEntryBytes = 18;
constexpr std::size_t kEntryHeaderBytes = 30;
// Index files hold a few megabytes; this is far beyond any real one.
constexpr std::uint64_t kMaxIndexFileBytes = 256u << 20;

struct IndexFile {
    std::uint32_t version = 0;
    std::filesystem::path path;
};

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::uint32_t hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    return static_cast<std::uint32_t>(c - 'A' + 10);
}

// The eight version characters as an unsigned hexadecimal number ("+" allowed
// in front); anything else is version 0.
std::uint32_t parse_version(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint32_t value = 0;
    for (char c : text) {
        if (!is_hex_digit(c)) return 0;
        // Eight digits fit 32 bits exactly: "0000001a" gives 26.
        value = value << 4 | hex_value(c);
    }
    return value;
}

std::uint32_t read_le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t read_be40(const unsigned char* p) {
    std::uint64_t value = 0;
    // Five bytes, most significant first: 00 00 00 01 02 gives 0x102.
    for (int i = 0; i < 5; ++i) value = value << 8 | p[i];
    return value;
}

std::uint64_t process_hash_seed() {
    // Two draws of std::random_device are joined into 64 bits once, on first use; every later call
    // returns the same seed.
    static const std::uint64_t seed = [] {
        std::random_device device;
        return static_cast<std::uint64_t>(device()) << 32 | device();
    }();
    return seed;
}

// Xor-shift and multiply rounds spread the input's bits across the result, so keys that differ in
// one byte land far apart.
std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// The index files of the listing, the last of the highest version per bucket.
Result<std::vector<std::filesystem::path>> current_index_files(const std::filesystem::path& data_dir) {
    std::error_code error;
    std::filesystem::directory_iterator it(data_dir, error);
    if (error) return make_error(fmt::format("{}: {}", data_dir.string(), error.message()));
    // Sorted by name, so that "listed later" means the same on every file system.
    std::vector<std::string> names;
    // increment reports failure through error rather than by throwing, so the error is checked on
    // each pass and once more after the loop.
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return make_error(error.message());
        names.push_back(it->path().filename().string());
    }
    if (error) return make_error(error.message());
    std::sort(names.begin(), names.end());

    std::map<std::string, IndexFile> kept;
    for (const std::string& name : names) {
        // Only ten characters plus ".idx" count: for "0500000003.idx" the bucket is "05" and the
        // version is 3.
        if (name.size() != 14 || !name.ends_with(".idx")) continue;
        std::string_view stem = std::string_view(name).substr(0, 10);
        // The bucket is the first two characters: a name that cannot be cut there is passed over.
        if (!is_valid_utf8(stem) || static_cast<unsigned char>(stem[0]) >= 0x80 ||
            static_cast<unsigned char>(stem[1]) >= 0x80) {
            continue;
        }
        std::uint32_t version = parse_version(stem.substr(2));
        // A later name of the same bucket replaces the kept one when its version is at least as
        // high, so among equal versions the last in sorted order wins.
        auto [slot, inserted] = kept.try_emplace(std::string(stem.substr(0, 2)), IndexFile{version, data_dir / name});
        if (!inserted && version >= slot->second.version) slot->second = IndexFile{version, data_dir / name};
    }
    if (kept.empty()) return make_error(fmt::format("no .idx tables in {}", data_dir.string()));

    std::vector<std::filesystem::path> paths;
    for (const auto& [bucket, file] : kept) paths.push_back(file.path);
    return paths;
}

// The entries of one index file, added unless their key is already indexed.
Status add_index_file(const std::filesystem::path& path, std::string_view bytes, ArchiveIndex& index) {
    if (bytes.size() < kIndexHeaderBytes) return make_error(fmt::format("{} is too short for an index", path.string()));
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Bytes 12 to 14 give the widths of the size, location and key fields; only 4, 5 and 9 match
    // the 18-byte entry read below.
    if (data[12] != 4 || data[13] != 5 || data[14] != 9) {
        return make_error(fmt::format("{}: unexpected entry shape {}/{}/{}", path.string(), data[14], data[13], data[12]));
    }
    // The low six bits of byte 15 say how many low location bits hold the offset; the bits above
    // them hold the archive number.
    unsigned offset_bits = data[15] & 0x3F;
    std::uint64_t area = read_le32(data + 32);
    // The entry area size is bytes 32 to 35, capped by the file: a 100-byte area in an 80-byte
    // file leaves 40 usable bytes, which is two whole entries, and the last 4 bytes are ignored.
    std::uint64_t usable = std::min<std::uint64_t>(bytes.size(), kIndexHeaderBytes + area) - kIndexHeaderBytes;
    std::size_t count = static_cast<std::size_t>(usable / kIndexEntryBytes);
    std::uint64_t offset_mask = offset_bits == 0 ? 0 : (std::uint64_t{1} << offset_bits) - 1;

    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* entry = data + kIndexHeaderBytes + i * kIndexEntryBytes;
        KeyPrefix key;
        std::memcpy(key.data(), entry, key.size());
        // With 30 offset bits, location 0x0140000010 gives archive 5 and offset 0x10; with zero
        // offset bits the mask is 0 and the archive takes the low 16 bits.
        std::uint64_t location = read_be40(entry + 9);
        ArchiveLocation value;
        value.archive = static_cast<std::uint16_t>(location >> offset_bits);
        value.offset = static_cast<std::uint32_t>(location & offset_mask);
        value.size = read_le32(entry + 14);
        index.try_emplace(key, value);  // the first entry seen for a key stays
    }
    return {};
}

std::string archive_file_name(std::uint16_t archive) { return fmt::format("data.{:03}", archive); }

}  // namespace

std::string key_prefix_hex(const KeyPrefix& key) {
    std::string text;
    text.reserve(key.size() * 2);
    for (std::uint8_t byte : key) fmt::format_to(std::back_inserter(text), "{:02x}", byte);
    return text;
}

std::size_t KeyPrefixHash::operator()(const KeyPrefix& key) const noexcept {
    std::uint64_t low = 0;
    // The first eight key bytes are read in host byte order and the ninth is mixed separately;
    // adding one keeps a zero ninth byte from zeroing its product with the seed.
    std::memcpy(&low, key.data(), 8);
    std::uint64_t seed = process_hash_seed();
    return static_cast<std::size_t>(mix64(low ^ seed) ^ mix64((static_cast<std::uint64_t>(key[8]) + 1) * seed));
}

Result<ArchiveIndex> load_archive_index(const std::filesystem::path& data_dir) {
    auto paths = current_index_files(data_dir);
    if (!paths) return make_error(paths.error());

    std::vector<std::string> contents;
    std::size_t total_entries = 0;
    for (const std::filesystem::path& path : *paths) {
        auto bytes = read_file_bytes(path, kMaxIndexFileBytes);
        if (!bytes) return make_error(fmt::format("{}: {}", path.string(), bytes.error()));
        // Dividing the whole size by 18 also counts the header and any bytes past the entry area,
        // but the count only sizes the reservation that spares rehashing.
        total_entries += bytes->size() / kIndexEntryBytes;
        contents.push_back(std::move(bytes).value());
    }

    ArchiveIndex index;
    index.reserve(total_entries);
    // Files are added in bucket order and the first entry for a key stays, so a key found in two
    // buckets keeps the lower bucket's location.
    for (std::size_t i = 0; i < contents.size(); ++i) {
        Status added = add_index_file((*paths)[i], contents[i], index);
        if (!added) return make_error(added.error());
        // Each file's bytes are released as soon as its entries are in the map.
        contents[i] = std::string();
    }
    return index;
}

namespace {

// The record as stored (BLTE), read out of its archive.
Result<std::string> read_record(const std::filesystem::path& data_dir, const ArchiveIndex& index,
                                const KeyPrefix& key) {
    auto found = index.find(key);
    if (found == index.end()) return make_error(fmt::format("key {} is in no index", key_prefix_hex(key)));
    const ArchiveLocation& location = found->second;

    std::filesystem::path path = data_dir / archive_file_name(location.archive);
    auto archive = ReadOnlyFile::open(path);
    if (!archive) return make_error(fmt::format("{}: {}", path.string(), archive.error()));

    char header[kEntryHeaderBytes];
    Status read = archive->read_exact(location.offset, header, sizeof header);
    if (!read) return make_error(read.error());
    // The total counts the header itself: a total of 130 means a 100-byte body starting 30 bytes
    // past the offset.
    std::uint32_t total = read_le32(reinterpret_cast<const unsigned char*>(header) + 16);
    // A total below 30 cannot cover its own header, so the entry is reported rather than read.
    if (total < kEntryHeaderBytes) return make_error(fmt::format("record {} is not in this install", key_prefix_hex(key)));

    // The stated size is checked against the archive before any memory is taken for it.
    std::uint64_t body_offset = std::uint64_t{location.offset} + kEntryHeaderBytes;
    std::uint64_t body_size = total - kEntryHeaderBytes;
    if (body_offset + body_size > archive->size()) return make_error(kEarlyEndOfFile);
    std::string body(static_cast<std::size_t>(body_size), '\0');
    read = archive->read_exact(body_offset, body.data(), body.size());
    if (!read) return make_error(read.error());
    return body;
}

}  // namespace

Status append_encoded_file(const std::filesystem::path& data_dir, const ArchiveIndex& index, const KeyPrefix& key,
                           std::string& out, std::size_t max_total) {
    Result<std::string> record = read_record(data_dir, index, key);
    if (!record) return make_error(record.error());
    // The cap applies to the whole length of out, including anything it held before this record.
    return decode_blte_append(*record, out, max_total);
}

Result<std::size_t> decode_encoded_file_pieces(const std::filesystem::path& data_dir, const ArchiveIndex& index,
                                               const KeyPrefix& key, const BltePieceSink& sink, std::size_t max_total,
                                               std::size_t already) {
    Result<std::string> record = read_record(data_dir, index, key);
    if (!record) return make_error(record.error());
    return decode_blte_pieces(*record, sink, max_total, already);
}

Result<std::string> read_encoded_file(const std::filesystem::path& data_dir, const ArchiveIndex& index, const KeyPrefix& key) {
    std::string content;
    // Starting from an empty string, kMaxBlteOutput bounds this record's content alone; on failure
    // the partial content is dropped.
    Status read = append_encoded_file(data_dir, index, key, content, kMaxBlteOutput);
    if (!read) return make_error(read.error());
    return content;
}

}  // namespace tarvo
