/*
 * Turns TVFS roots into entries of storage.files. read_tables checks the "TVFS" magic and slices
 * the path, VFS and container tables from three offset/size pairs in the header. PathTableWalker
 * walks the path table recursively, building paths from name fragments and "\" separators, and
 * turns each file node into key prefixes read through its VFS spans into the container table.
 * parse_root stores each entry under its prefix. The exception is a one-key entry naming a nested
 * root, which is decoded and walked in turn with prefix "<path>:". One work budget per opening is
 * charged for every root's bytes and every entry's size, stopping trees that are too large.
 */
#include "casc/tvfs.h"

#include <algorithm>
#include <cstring>

#include "common/utf8.h"

namespace tarvo {

namespace {

constexpr std::size_t kTvfsHeaderBytes = 38;
// Real paths are a few hundred bytes; a longer one only makes every copy costly.
constexpr std::size_t kMaxTvfsPathBytes = 4096;
// A span count above this means the file has no spans to read.
constexpr unsigned kMaxSpanCount = 224;
// What an entry costs beyond its path and keys, for the work budget.
constexpr std::size_t kEntryOverhead = 64;

constexpr const char* kTooLarge = "the TVFS tree is too large to walk";

// Big-endian read of `width` bytes; callers check the bounds first, and a width of 0 yields 0.
std::uint64_t read_be(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

unsigned byte_at(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

// The fewest bytes that can hold any offset into the container table: a 300-byte table gives 2. An
// empty table gives 0, so every offset reads as 0 and the range check in read_spans rejects it.
std::size_t container_offset_width(std::size_t container_size) {
    if (container_size == 0) return 0;
    if (container_size <= 0xFF) return 1;
    if (container_size <= 0xFFFF) return 2;
    if (container_size <= 0xFFFFFF) return 3;
    return 4;
}

// Walks path-table ranges into entries, within a shared work budget.
class PathTableWalker {
public:
    PathTableWalker(const TvfsTables& tables, std::vector<TvfsFileEntry>& entries, std::size_t& work_left)
        : tables_(tables), entries_(entries), work_left_(work_left) {}

    // Each pass reads one node: an optional "\" (0x00), an optional name whose length byte is
    // below 0x7F, and another optional "\". Then comes either 0xFF with a value, or more fragments
    // that stay on the path for the next node. After a file or folder, the path returns to
    // start_path.
    Status walk(std::size_t pos, std::size_t end, const std::string& start_path, int depth) {
        if (depth > kMaxTvfsFolderDepth) return make_error("TVFS folders nest too deeply");
        std::string_view table = tables_.path_table;
        std::string path = start_path;
        while (pos < end) {
            const std::size_t node_start = pos;
            if (byte_at(table, pos) == 0x00) {
                path += '\\';
                ++pos;
            }
            if (pos < end && byte_at(table, pos) < 0x7F) {
                std::size_t length = byte_at(table, pos);
                // The name is checked against the whole table, not `end`; a name that passes `end`
                // makes the loop stop at the check below.
                if (pos + 1 + length > table.size()) return make_error("a TVFS name runs past the table");
                std::string_view bytes = table.substr(pos + 1, length);
                if (is_valid_utf8(bytes)) {
                    path += bytes;
                } else {
                    // Invalid bytes are rewritten by decode_utf8_lossy, so every stored path is
                    // valid UTF-8.
                    path += decode_utf8_lossy(bytes);
                }
                pos += 1 + length;
            }
            if (pos < end && byte_at(table, pos) == 0x00) {
                path += '\\';
                ++pos;
            }
            if (path.size() > kMaxTvfsPathBytes) return make_error("a TVFS path is longer than 4096 bytes");
            if (pos >= end) break;
            if (byte_at(table, pos) != 0xFF) {
                // A byte from 0x7F to 0xFE starts no part of a node: going on would never move.
                if (pos == node_start) return make_error("a TVFS path node is malformed");
                continue;
            }
            if (pos + 5 > table.size()) return make_error("a TVFS node value runs past the table");
            // The 4 bytes after 0xFF: with the high bit set they are a folder size; otherwise they
            // are an offset into the VFS table.
            std::uint32_t value = static_cast<std::uint32_t>(read_be(table, pos + 1, 4));
            if (value & 0x80000000u) {
                std::size_t folder_size = value & 0x7FFFFFFFu;
                // The size counts from after the 0xFF and includes the 4 value bytes, with at
                // least 4 so the walk moves past the value. For example, pos 10 and size 16 give
                // child_end 27 and children in [15, 27). Capping at `end` keeps a folder inside
                // its parent.
                std::size_t child_end = std::min(end, pos + 1 + std::max<std::size_t>(folder_size, 4));
                // A folder with nothing after its value is neither walked nor charged.
                if (pos + 5 < child_end) {
                    if (!charge(path.size())) return make_error(kTooLarge);
                    Status status = walk(pos + 5, child_end, path, depth + 1);
                    if (!status) return status;
                }
                pos = child_end;
            } else {
                TvfsFileEntry entry;
                Status status = read_spans(value, entry.keys);
                if (!status) return status;
                if (!charge(path.size() + entry.keys.size() * sizeof(KeyPrefix) + kEntryOverhead)) {
                    return make_error(kTooLarge);
                }
                entry.path = path;
                entries_.push_back(std::move(entry));
                pos += 5;
            }
            // Siblings must not inherit this node's fragments.
            path.resize(start_path.size());
        }
        return {};
    }

private:
    // A cost larger than what is left fails without deducting anything, so the budget never wraps
    // below zero.
    bool charge(std::size_t cost) {
        if (cost > work_left_) return false;
        work_left_ -= cost;
        return true;
    }

    // A count byte is followed by that many spans of 8 + width bytes. The last `width` bytes of
    // each span are a big-endian offset into the container table. With width 2, span i starts at
    // at + 1 + 10 * i.
    Status read_spans(std::size_t at, std::vector<KeyPrefix>& keys) {
        std::string_view vfs = tables_.vfs_table;
        std::string_view containers = tables_.container_table;
        if (at >= vfs.size()) return make_error("a TVFS file entry is past the table");
        unsigned count = byte_at(vfs, at);
        // Success with no keys: the walk still records the entry, with an empty key list.
        if (count > kMaxSpanCount) return {};
        const std::size_t span_size = 8 + tables_.container_offset_width;
        keys.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t span = at + 1 + i * span_size;
            if (span + span_size > vfs.size()) return make_error("a TVFS span runs past the table");
            std::uint64_t container = read_be(vfs, span + 8, tables_.container_offset_width);
            // key_size is at least the size of a KeyPrefix, so passing this check also keeps the
            // copy below in range.
            if (container + tables_.key_size > containers.size()) {
                return make_error("a TVFS container reference is out of range");
            }
            KeyPrefix key;
            // Only the leading KeyPrefix bytes of each key_size-byte key are kept.
            std::memcpy(key.data(), containers.data() + container, key.size());
            keys.push_back(key);
        }
        return {};
    }

    const TvfsTables& tables_;
    std::vector<TvfsFileEntry>& entries_;
    std::size_t& work_left_;
};

// The state of one opening's walk over the root and its nested roots.
struct TreeWalk {
    const NestedRoots& nested_roots;
    // The chain of enclosing roots, checked before each descent to stop cycles.
    std::vector<KeyPrefix> open_roots;  // the nested roots being walked, outermost first
    std::size_t work_left = kMaxTvfsWork;
};

Result<TvfsTables> read_tables(std::string_view root) {
    if (root.size() < kTvfsHeaderBytes || !root.starts_with("TVFS")) return make_error("not a TVFS tree");
    std::string_view ranges[3];
    for (int i = 0; i < 3; ++i) {
        // Entry i of the header holds a 4-byte offset at 12 + 8i and a 4-byte size at 16 + 8i:
        // path, VFS and container tables in that order. Their 64-bit sum cannot overflow.
        std::uint64_t offset = read_be(root, 12 + i * 8, 4);
        std::uint64_t size = read_be(root, 16 + i * 8, 4);
        if (offset + size > root.size()) return make_error("a TVFS table runs past the tree");
        ranges[i] = root.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    }
    TvfsTables tables;
    tables.path_table = ranges[0];
    tables.vfs_table = ranges[1];
    tables.container_table = ranges[2];
    tables.key_size = byte_at(root, 6);
    if (tables.key_size < sizeof(KeyPrefix)) return make_error("a TVFS root has keys shorter than 9 bytes");
    tables.container_offset_width = container_offset_width(tables.container_table.size());
    return tables;
}

// The prefix of a nested root: the naming entry's full path without "\" at its
// ends, then ":".
std::string nested_prefix(std::string_view full_path) {
    // For example "\foo\bar\" gives "foo\bar:". A path that is empty or all "\" gives ":".
    std::size_t begin = full_path.find_first_not_of('\\');
    if (begin == std::string_view::npos) return ":";
    std::size_t end = full_path.find_last_not_of('\\');
    return std::string(full_path.substr(begin, end - begin + 1)) + ":";
}

Status parse_root(CascStorage& storage, std::string_view root, std::string_view prefix, TreeWalk& tree, int depth) {
    // A root's bytes are charged before parsing, from the same budget the walker draws on for its
    // entries.
    if (root.size() > tree.work_left) return make_error(kTooLarge);
    tree.work_left -= root.size();
    auto tables = read_tables(root);
    if (!tables) return make_error(tables.error());

    std::vector<TvfsFileEntry> entries;
    PathTableWalker walker(*tables, entries, tree.work_left);
    // Folder depth starts again at 0 in every root; `depth` counts roots only.
    Status walked = walker.walk(0, tables->path_table.size(), std::string(), 0);
    if (!walked) return walked;

    for (TvfsFileEntry& entry : entries) {
        std::string full_path;
        full_path.reserve(prefix.size() + entry.path.size());
        full_path += prefix;
        full_path += entry.path;
        // Only an entry with exactly one key in the nested set counts as a root; an entry with
        // several keys is an ordinary file even if one of them is a root key.
        if (entry.keys.size() == 1 && tree.nested_roots.contains(entry.keys[0])) {
            const KeyPrefix& key = entry.keys[0];
            // A root that names itself or an enclosing root adds nothing: walking it again would never end.
            if (std::find(tree.open_roots.begin(), tree.open_roots.end(), key) != tree.open_roots.end()) continue;
            // The top root is depth 0, so a root at depth 15 that names another one fails.
            if (depth + 1 >= kMaxTvfsRootDepth) return make_error("TVFS roots nest too deeply");
            auto nested = read_encoded_file(storage.data_dir, storage.index, key);
            // A read failure only drops the subtree, but a parse error inside a nested root,
            // returned below, fails the whole opening.
            if (!nested) continue;  // an unreadable nested root leaves its subtree out
            // Push and pop bracket the descent, so open_roots always holds exactly the current
            // chain.
            tree.open_roots.push_back(key);
            Status status = parse_root(storage, *nested, nested_prefix(full_path), tree, depth + 1);
            tree.open_roots.pop_back();
            if (!status) return status;
            continue;
        }
        // A later entry with the same lower-cased path replaces an earlier one, including names
        // that differ only in case. An entry that names a nested root is never stored itself.
        storage.files.insert_or_assign(storage_path_key(std::move(full_path)), std::move(entry.keys));
    }
    return {};
}

std::optional<std::uint8_t> hex_pair(char high, char low) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // An unsigned parse of two characters also takes "+" and one digit.
    if (high == '+') {
        int value = digit(low);
        if (value < 0) return std::nullopt;
        return static_cast<std::uint8_t>(value);
    }
    // Both cases are accepted: "7f" and "7F" give 0x7F.
    int a = digit(high);
    int b = digit(low);
    if (a < 0 || b < 0) return std::nullopt;
    return static_cast<std::uint8_t>(a << 4 | b);
}

}  // namespace

Status parse_tvfs(CascStorage& storage, std::string_view root, std::string_view prefix, const NestedRoots& nested_roots) {
    // Each call starts a fresh budget and an empty chain of open roots.
    TreeWalk tree{nested_roots, {}, kMaxTvfsWork};
    return parse_root(storage, root, prefix, tree, 0);
}

Status walk_tvfs_path_table(const TvfsTables& tables, std::size_t start, std::size_t end, const std::string& path,
                            std::vector<TvfsFileEntry>& entries) {
    // This walk has its own full budget, clamps `end` to the table and treats no entry as a nested
    // root.
    std::size_t work_left = kMaxTvfsWork;
    PathTableWalker walker(tables, entries, work_left);
    return walker.walk(start, std::min(end, tables.path_table.size()), path, 0);
}

std::optional<KeyPrefix> decode_key_prefix_hex(std::string_view text) {
    KeyPrefix key;
    // Characters past the first two per key byte are ignored, so a full key text yields its
    // prefix.
    if (text.size() < key.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < key.size(); ++i) {
        auto byte = hex_pair(text[2 * i], text[2 * i + 1]);
        if (!byte) return std::nullopt;
        key[i] = *byte;
    }
    return key;
}

}  // namespace tarvo
