// TVFS roots: the storage's file tree. A root maps path fragments to the key
// prefixes of the records holding each file; a file whose one key names a
// nested root stands for a whole subtree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "casc/archive_index.h"
#include "casc/casc_storage.h"
#include "common/result.h"

namespace tarvo {

// How deeply folders may nest inside one root.
inline constexpr int kMaxTvfsFolderDepth = 256;
// How deeply roots may nest inside one another.
inline constexpr int kMaxTvfsRootDepth = 16;
// Work one opening may do: bytes of roots walked plus the size of every entry found.
inline constexpr std::size_t kMaxTvfsWork = std::size_t{512} << 20;

// The three tables of one root, its key size and the width of a container offset.
struct TvfsTables {
    std::string_view path_table;
    std::string_view vfs_table;
    std::string_view container_table;
    std::size_t key_size = 0;
    std::size_t container_offset_width = 0;
};

struct TvfsFileEntry {
    std::string path;  // relative to the walked root
    std::vector<KeyPrefix> keys;  // one per span, in span order
};

// The records that are nested roots (the "vfs-N" entries of the build configuration).
using NestedRoots = std::unordered_set<KeyPrefix, KeyPrefixHash>;

// Adds the files of one decoded root, and of the nested roots it names, to
// `storage.files` under `prefix`.
Status parse_tvfs(CascStorage& storage, std::string_view root, std::string_view prefix, const NestedRoots& nested_roots);

// Appends the entries of the path table range [start, end), in table order.
Status walk_tvfs_path_table(const TvfsTables& tables, std::size_t start, std::size_t end, const std::string& path,
                            std::vector<TvfsFileEntry>& entries);

// The first 9 bytes of a hexadecimal key text; none when it is not one.
std::optional<KeyPrefix> decode_key_prefix_hex(std::string_view text);

}  // namespace tarvo
