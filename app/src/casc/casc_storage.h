// The opened game storage: every file path of the TVFS tree with the records
// that hold its content.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "casc/archive_index.h"
#include "common/result.h"

namespace tarvo {

struct CascStorage {
    std::filesystem::path data_dir;  // <install>/Data/data
    ArchiveIndex index;
    // Lower-cased full storage path -> the records whose contents, joined, are the file.
    std::unordered_map<std::string, std::vector<KeyPrefix>> files;
};

// The key of a path in `files`: its Unicode lower-case form.
std::string storage_path_key(std::string path);

// Reads the build info, the build configuration and the archive index, then
// walks the "vfs-root" tree and every nested root it reaches.
Result<CascStorage> casc_open(const std::filesystem::path& install_dir);

// Most bytes one storage file may hold, far above any file of the game: a
// file whose records together decode to more is refused.
inline constexpr std::size_t kMaxStorageFileBytes = std::size_t{512} << 20;

// The content of a file, looked up by its path in any case; at most
// `max_bytes`, and no memory is taken for content past them.
Result<std::string> casc_read_file(const CascStorage& storage, std::string_view path,
                                   std::size_t max_bytes = kMaxStorageFileBytes);

// The same content handed to `sink` in pieces as it is decoded, so that a
// large file is never held whole; the errors are those of casc_read_file.
Status casc_read_file_pieces(const CascStorage& storage, std::string_view path, const BltePieceSink& sink,
                             std::size_t max_bytes = kMaxStorageFileBytes);

// The decoded record named by the build configuration entry `name`.
Result<std::string> read_config_named_file(const std::filesystem::path& install_dir, std::string_view name);

}  // namespace tarvo
