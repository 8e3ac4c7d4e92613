/*
 * Encodes a small on-disk content store for tests. Blocks are wrapped in BLTE records, and each
 * record gets a 30-byte header and is appended to a data.NNN archive. Bucketed .idx files locate
 * each record by key, a TVFS root maps paths to keys, and .build.info and a build config text
 * point at that root. StorageBuilder collects archives, index entries and config lines through
 * add_record, add_content, add_root and the set_ and add_nested_root calls; nothing reaches disk
 * until write lays everything out under an install directory. Keys come from a splitmix64 hash of
 * a counter, so a fresh builder gives the same keys on every run.
 */
#include "support/storage_builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

#include <fmt/format.h>
#include <zlib.h>

namespace tarvo::test {

namespace {

// The most significant byte comes first: 0x01020304 gives 01 02 03 04.
void put_be32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift & 0xFF);
}

// The least significant byte comes first: 0x01020304 gives 04 03 02 01.
void put_le32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift <= 24; shift += 8) out += static_cast<char>(value >> shift & 0xFF);
}

// Only the low `width` bytes are written, most significant first, and higher bytes are dropped:
// put_be(0x123456, out, 2) gives 34 56.
void put_be(std::string& out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = width; i-- > 0;) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::string zlib_compress(std::string_view data, int level) {
    // compressBound gives the worst-case output size, so compress2 always has room. compress2 then
    // updates size to the real length, which the resize keeps.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                       static_cast<uLong>(data.size()), level);
    if (rc != Z_OK) throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

// The decoded size a block table states for a block (its content when known).
std::uint32_t decoded_size_of(std::string_view block) {
    if (block.empty()) return 0;
    // A plain block decodes to its own bytes, which is its length minus the mode byte. Nested 'F'
    // blocks and any other mode report 0.
    if (block[0] == 'N') return static_cast<std::uint32_t>(block.size() - 1);
    if (block[0] == 'Z') {
        // Count what the stream inflates to, through a small window.
        z_stream stream{};
        // If inflate cannot be set up, the size reported is 0.
        if (inflateInit(&stream) != Z_OK) return 0;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data() + 1));
        stream.avail_in = static_cast<uInt>(block.size() - 1);
        char window[1 << 16];
        std::uint64_t total = 0;
        int rc = Z_OK;
        // The loop ends when inflate returns Z_STREAM_END or any other code besides Z_OK, keeping
        // the count produced up to that point.
        while (rc == Z_OK) {
            stream.next_out = reinterpret_cast<Bytef*>(window);
            stream.avail_out = sizeof window;
            rc = inflate(&stream, Z_NO_FLUSH);
            // Each pass adds what landed in the window. The window is reused, so stack use stays
            // at 64 KiB whatever the decoded size.
            total += sizeof window - stream.avail_out;
        }
        inflateEnd(&stream);
        // The total is cut down to 32 bits to fit the table field.
        return static_cast<std::uint32_t>(total);
    }
    return 0;
}

// One folder of the TVFS tree being encoded, children in the order first added.
struct TreeNode {
    // A folder child uses folder_node and a file child uses file; the other index is left at 0.
    struct Child {
        std::string name;
        bool folder = false;
        std::size_t file = 0;        // index into the file list
        std::size_t folder_node = 0; // index into the node list
    };
    std::vector<Child> children;
    // The map lets a later path through the same folder reuse its node instead of adding a second
    // folder with that name.
    std::map<std::string, std::size_t> folders;  // name -> child index
};

// Names are at most 126 bytes; a longer one is written as consecutive name nodes.
void put_name(std::string& out, std::string_view name) {
    do {
        // A 300-byte name becomes nodes of 126, 126 and 48 bytes, each preceded by its length. An
        // empty name still writes one node of length 0, because the do-while runs once.
        std::size_t length = std::min<std::size_t>(name.size(), 126);
        out += static_cast<char>(length);
        out.append(name.substr(0, length));
        name.remove_prefix(length);
    } while (!name.empty());
}

struct TreeEncoder {
    std::vector<TreeNode> nodes;
    // This must point at the vfs offsets, indexed by Child::file, before encode is called.
    const std::vector<std::uint32_t>* vfs_offsets = nullptr;

    std::string encode(std::size_t node_index) const {
        std::string out;
        for (const TreeNode::Child& child : nodes[node_index].children) {
            if (child.folder) {
                // The child folder is encoded first because its size goes into this folder's
                // entry.
                std::string body = encode(child.folder_node);
                put_name(out, child.name);
                out += '\0';
                out += '\xFF';
                // The top bit marks a folder, and the size counts these 4 bytes too: a 20-byte
                // body gives 0x80000018.
                put_be32(out, 0x80000000u | static_cast<std::uint32_t>(body.size() + 4));
                out += body;
                continue;
            }
            // A file name ending in a backslash is written without it and gets a zero byte before
            // 0xFF, as a folder entry does.
            bool separator = child.name.ends_with('\\');
            put_name(out, separator ? std::string_view(child.name).substr(0, child.name.size() - 1) : child.name);
            if (separator) out += '\0';
            out += '\xFF';
            // A file entry's value is the offset of its entry in the vfs table.
            put_be32(out, (*vfs_offsets)[child.file]);
        }
        return out;
    }
};

}  // namespace

std::string plain_block(std::string_view data) { return "N" + std::string(data); }

std::string zlib_block(std::string_view data, int level) { return "Z" + zlib_compress(data, level); }

std::string nested_block(std::string_view record) { return "F" + std::string(record); }

std::string blte_single(std::string_view block) {
    std::string out = "BLTE";
    // A header size of 0 marks a single block with no block table.
    put_be32(out, 0);
    out.append(block);
    return out;
}

std::string blte_record(const std::vector<std::string>& blocks, std::uint8_t table_format) {
    // Each table entry holds two 4-byte sizes and zero fill up to 40 bytes for format 0x10, or 24
    // bytes otherwise.
    std::size_t entry_size = table_format == 0x10 ? 40 : 24;
    std::string out = "BLTE";
    // The header size counts 12 fixed bytes (magic, this field, format and the 3-byte count) plus
    // the table: 3 blocks with 24-byte entries give 12 + 72 = 84.
    put_be32(out, static_cast<std::uint32_t>(12 + blocks.size() * entry_size));
    out += static_cast<char>(table_format);
    put_be(out, blocks.size(), 3);
    for (const std::string& block : blocks) {
        put_be32(out, static_cast<std::uint32_t>(block.size()));
        put_be32(out, decoded_size_of(block));
        out.append(entry_size - 8, '\0');  // the checksum, which readers do not check
    }
    for (const std::string& block : blocks) out += block;
    return out;
}

std::string blte_zlib_chunks(std::string_view data, std::size_t chunk_bytes, int level) {
    std::vector<std::string> blocks;
    // The last chunk may be shorter: 10 bytes in 4-byte chunks give blocks of 4, 4 and 2. Empty
    // data gives a record with no blocks.
    for (std::size_t at = 0; at < data.size(); at += chunk_bytes) blocks.push_back(zlib_block(data.substr(at, chunk_bytes), level));
    return blte_record(blocks);
}

KeyPrefix test_key(std::uint64_t n) {
    KeyPrefix key;
    std::uint64_t a = splitmix64(n);
    std::uint64_t b = splitmix64(n ^ 0xabcdef);
    // The first 8 key bytes are the hash of n in host byte order, and the next byte is the low
    // byte of a second hash.
    std::memcpy(key.data(), &a, 8);
    key[8] = static_cast<std::uint8_t>(b);
    return key;
}

// A fixed tail of 14 hex digits is appended to the prefix's hex text.
std::string full_key_text(const KeyPrefix& key) { return key_prefix_hex(key) + "00112233445566"; }

std::string index_file_bytes(const std::vector<IndexEntry>& entries, std::uint8_t offset_bits) {
    // The file starts with 8 zero bytes, before the header fields.
    std::string out(8, '\0');
    out += std::string("\x07\x00\x00\x00", 4);  // version and bucket: not read
    out += '\x04';
    out += '\x05';
    out += '\x09';
    // offset_bits decides where a location splits into archive number and offset.
    out += static_cast<char>(offset_bits);
    out.append(16, '\0');
    // The length field counts 18 bytes per entry: a 9-byte key, 5 location bytes and 4 size bytes.
    put_le32(out, static_cast<std::uint32_t>(entries.size() * 18));
    out.append(4, '\0');
    for (const IndexEntry& entry : entries) {
        out.append(reinterpret_cast<const char*>(entry.key.data()), entry.key.size());
        // The archive number sits above the offset bits. With offset_bits 30, archive 2 and offset
        // 0x100, the location is 0x80000100, written as 00 80 00 01 00.
        std::uint64_t location = (std::uint64_t{entry.archive} << offset_bits) | entry.offset;
        put_be(out, location, 5);
        put_le32(out, entry.size);
    }
    return out;
}

std::string archive_entry_bytes(const KeyPrefix& key, std::string_view body) {
    std::string out;
    // The key is stored reversed and zero-padded to 16 bytes: a 9-byte key k0..k8 becomes k8..k0
    // followed by 7 zeros.
    for (std::size_t i = 0; i < 16; ++i) out += static_cast<char>(i < key.size() ? key[key.size() - 1 - i] : 0);
    // The size counts this 30-byte header as well, matching the size add_record stores in the
    // index entry.
    put_le32(out, static_cast<std::uint32_t>(30 + body.size()));
    out.append(10, '\0');
    out.append(body);
    return out;
}

std::string tvfs_root_from_tables(std::string_view path_table, std::string_view vfs_table,
                                  std::string_view container_table, std::uint8_t key_size) {
    std::string out = "TVFS";
    out += '\x01';  // format version
    out += '\x26';  // header size
    out += static_cast<char>(key_size);
    out += '\x00';  // patch key size
    put_be32(out, 0);  // flags
    // The tables start at 38, the header's length: 4 magic bytes, 4 single bytes, 4 flag bytes, 24
    // bytes for the three offset and size pairs, and 2 padding bytes.
    std::uint32_t at = 38;
    for (std::string_view table : {path_table, vfs_table, container_table}) {
        put_be32(out, at);
        put_be32(out, static_cast<std::uint32_t>(table.size()));
        at += static_cast<std::uint32_t>(table.size());
    }
    out.append(2, '\0');
    out.append(path_table);
    out.append(vfs_table);
    out.append(container_table);
    return out;
}

std::string tvfs_root_bytes(const std::vector<TvfsFile>& files) {
    // The container table: each distinct key once.
    std::string containers;
    std::map<KeyPrefix, std::uint64_t> container_of;
    for (const TvfsFile& file : files) {
        for (const KeyPrefix& key : file.keys) {
            // try_emplace keeps the first byte offset, so a key shared by several files is stored
            // only once.
            if (container_of.try_emplace(key, containers.size()).second) {
                containers.append(reinterpret_cast<const char*>(key.data()), key.size());
            }
        }
    }
    // The width is the fewest bytes that can hold any offset into the container table: 30 keys of
    // 9 bytes make 270 bytes, so 2. It is 0 when no file has keys, and then no offsets are
    // written.
    std::size_t width = containers.empty() ? 0 : containers.size() <= 0xFF ? 1 : containers.size() <= 0xFFFF ? 2
                                             : containers.size() <= 0xFFFFFF ? 3 : 4;
    std::string vfs;
    std::vector<std::uint32_t> vfs_offsets;
    for (const TvfsFile& file : files) {
        vfs_offsets.push_back(static_cast<std::uint32_t>(vfs.size()));
        // Each file entry is a count byte followed, for each key, by its index within the file (0,
        // 1, 2...), four zero bytes and the key's container offset.
        vfs += static_cast<char>(file.keys.size());
        std::uint32_t file_offset = 0;
        for (const KeyPrefix& key : file.keys) {
            put_be32(vfs, file_offset);
            put_be32(vfs, 0);
            put_be(vfs, container_of[key], width);
            ++file_offset;
        }
    }

    TreeEncoder encoder;
    // Node 0 is the root folder.
    encoder.nodes.emplace_back();
    encoder.vfs_offsets = &vfs_offsets;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string_view path = files[i].path;
        std::size_t node = 0;
        for (;;) {
            std::size_t slash = path.find('\\');
            // The walk stops at the last component, so a trailing backslash stays on the file
            // name: "a\\b\\" gives folder "a" and file "b\\".
            if (slash == std::string_view::npos || slash + 1 == path.size()) break;
            std::string folder(path.substr(0, slash));
            auto found = encoder.nodes[node].folders.find(folder);
            std::size_t next;
            if (found != encoder.nodes[node].folders.end()) {
                next = encoder.nodes[node].children[found->second].folder_node;
            } else {
                // The new node's index is the size before emplace_back.
                next = encoder.nodes.size();
                encoder.nodes.emplace_back();
                // The parent reference is taken only after emplace_back, because emplace_back can
                // reallocate the node vector and invalidate earlier references.
                TreeNode& parent = encoder.nodes[node];
                parent.folders.emplace(folder, parent.children.size());
                parent.children.push_back({folder, true, 0, next});
            }
            node = next;
            path.remove_prefix(slash + 1);
        }
        // The file goes into the folder the walk ended in, keeping i so encode can find its vfs
        // offset.
        encoder.nodes[node].children.push_back({std::string(path), false, i, 0});
    }
    // Encoding the root recursively yields the whole path table.
    return tvfs_root_from_tables(encoder.encode(0), vfs, containers);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream is checked after writing, so a failure to open or to write both throw.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

KeyPrefix StorageBuilder::add_record(std::string_view blte) {
    // next_key_ advances on every call, so each record added this way gets a new key.
    KeyPrefix key = test_key(next_key_++);
    add_record(key, blte);
    return key;
}

void StorageBuilder::add_record(const KeyPrefix& key, std::string_view blte) {
    // archives_ grows to include the current archive_ index, leaving any skipped archives empty.
    if (archives_.size() <= archive_) archives_.resize(archive_ + 1u);
    std::string& archive = archives_[archive_];
    // The offset is the archive's size before this record is appended.
    IndexEntry entry{key, archive_, static_cast<std::uint32_t>(archive.size()), static_cast<std::uint32_t>(30 + blte.size())};
    archive += archive_entry_bytes(key, blte);
    entries_.push_back(entry);
}

KeyPrefix StorageBuilder::add_content(std::string_view content) { return add_record(blte_single(zlib_block(content))); }

KeyPrefix StorageBuilder::add_root(const std::vector<TvfsFile>& files) {
    return add_record(blte_single(plain_block(tvfs_root_bytes(files))));
}

void StorageBuilder::set_config(std::string name, std::string value) {
    config_.emplace_back(std::move(name), std::move(value));
}

void StorageBuilder::set_vfs_root(const KeyPrefix& root_key) {
    // set_config appends, so calling this twice writes both lines, in call order.
    set_config("vfs-root", "ffffffffffffffffffffffffffffffff " + full_key_text(root_key));
    set_config("vfs-root-size", "1000 1000");
}

void StorageBuilder::add_nested_root(const KeyPrefix& root_key) {
    // Nested roots are numbered vfs-0, vfs-1 and so on, in call order.
    int n = next_vfs_++;
    set_config(fmt::format("vfs-{}", n), "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee " + full_key_text(root_key));
    set_config(fmt::format("vfs-{}-size", n), "1000 1000");
}

void StorageBuilder::write(const std::filesystem::path& install) const {
    // Only the second row is marked active, and only that row carries build_key.
    write_file(install / ".build.info",
               "Branch!STRING:0|Active!DEC:1|Build Key!HEX:16|CDN Key!HEX:16|Version!STRING:0\n"
               "eu|0|ffffffffffffffffffffffffffffffff|00000000000000000000000000000000|1.0.0\n"
               "us|1|" + build_key + "|00000000000000000000000000000000|1.36.2\n");

    std::string config = "# Build Configuration\n\nroot = 00000000000000000000000000000000\n";
    for (const auto& [name, value] : config_) config += name + " = " + value + "\n";
    // The config goes under subfolders named by build_key's first two and next two characters: a
    // key starting "abcd" lands in Data/config/ab/cd/<build_key>.
    write_file(install / "Data" / "config" / build_key.substr(0, 2) / build_key.substr(2, 2) / build_key, config);

    std::filesystem::path data_dir = install / "Data" / "data";
    std::filesystem::create_directories(data_dir);
    // The archives are named data.000, data.001 and so on, by index.
    for (std::size_t i = 0; i < archives_.size(); ++i) write_file(data_dir / fmt::format("data.{:03}", i), archives_[i]);

    std::vector<std::vector<IndexEntry>> buckets(static_cast<std::size_t>(bucket_count));
    // The bucket is the first key byte modulo bucket_count: with 16 buckets, a first byte of 0x2B
    // (43) goes to bucket 11.
    for (const IndexEntry& entry : entries_) buckets[entry.key[0] % buckets.size()].push_back(entry);
    for (std::size_t b = 0; b < buckets.size(); ++b) {
        // The file name is the bucket in two hex digits and index_version in eight; bucket 11 with
        // version 1 gives 0b00000001.idx. Empty buckets still get a file with no entries.
        write_file(data_dir / fmt::format("{:02x}{:08x}.idx", b, index_version), index_file_bytes(buckets[b], offset_bits));
    }
}

}  // namespace tarvo::test
