/*
 * Opens an installation's storage and reads its files. casc_open runs build info, then build
 * configuration, then archive index. It then decodes the record named by the second token of
 * "vfs-root" and hands it to parse_tvfs, along with the set of nested-root keys taken from the
 * other "vfs-" entries. The result maps lower-cased paths to ordered record key lists. Reads look
 * a path up under the same lower-casing and decode its records in list order, either into one
 * string or into a sink, with one byte cap across all records. read_config_named_file repeats the
 * configuration steps on its own and decodes one named record without walking the tree.
 */
#include "casc/casc_storage.h"

#include <fmt/format.h>

#include "casc/blte.h"
#include "casc/build_info.h"
#include "casc/tvfs.h"
#include "common/text.h"

namespace tarvo {

namespace {

std::filesystem::path data_folder(const std::filesystem::path& install_dir) { return install_dir / "Data" / "data"; }

// The key prefix in the second token of an entry's value ("<content key> <encoding key>").
std::optional<KeyPrefix> second_token_key(const std::string& value) {
    std::vector<std::string_view> tokens = value_tokens(value);
    // A value with only one token has no encoding key, so there is nothing to decode.
    if (tokens.size() < 2) return std::nullopt;
    // Only the leading hex pairs that fill a KeyPrefix are read, so a longer key text yields its
    // prefix.
    return decode_key_prefix_hex(tokens[1]);
}

// Every "vfs-N" entry names a nested root; "vfs-root" and the "-size" entries do not.
NestedRoots nested_roots_of(const BuildConfig& config) {
    NestedRoots roots;
    for (const auto& [name, value] : config) {
        // For example "vfs-1" and "vfs-12" pass here, while "vfs-root" is the tree itself and is
        // walked as the top root.
        if (!name.starts_with("vfs-") || name == "vfs-root") continue;
        if (name.size() > 4 && name.ends_with("-size")) continue;
        // An entry whose second token is missing or not hex is skipped without an error.
        if (auto key = second_token_key(value)) roots.insert(*key);
    }
    return roots;
}

}  // namespace

std::string storage_path_key(std::string path) {
    // Paths are nearly all ASCII: lower them in place and leave the rest to ICU.
    for (char& c : path) {
        // Characters before this point are already lowered, and lowering ASCII again changes
        // nothing, so handing the whole string to unicode_lower gives the same key.
        if (static_cast<unsigned char>(c) >= 0x80) return unicode_lower(path);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return path;
}

Result<CascStorage> casc_open(const std::filesystem::path& install_dir) {
    std::filesystem::path data_dir = data_folder(install_dir);
    auto build_key = read_build_info(install_dir);
    if (!build_key) return make_error(build_key.error());
    auto config = read_build_config(install_dir, *build_key);
    if (!config) return make_error(config.error());
    auto index = load_archive_index(data_dir);
    if (!index) return make_error(index.error());

    CascStorage storage;
    storage.data_dir = data_dir;
    storage.index = std::move(index).value();

    auto vfs_root = config->find("vfs-root");
    // This check separates a missing or one-token entry from one whose key is present but not hex,
    // which fails below with its own message.
    if (vfs_root == config->end() || value_tokens(vfs_root->second).size() < 2) {
        return make_error("build config names no vfs-root");
    }
    NestedRoots nested_roots = nested_roots_of(*config);
    std::optional<KeyPrefix> root_key = second_token_key(vfs_root->second);
    if (!root_key) return make_error("vfs-root key is not hex");

    auto root = read_encoded_file(storage.data_dir, storage.index, *root_key);
    if (!root) return make_error(root.error());
    // The empty prefix leaves top-level paths bare; nested roots get "<path>:" in front of theirs.
    Status parsed = parse_tvfs(storage, *root, "", nested_roots);
    if (!parsed) return make_error(parsed.error());
    return storage;
}

namespace {

// The records of the file at `path`, looked up in any case.
Result<const std::vector<KeyPrefix>*> file_records(const CascStorage& storage, std::string_view path) {
    // The key is built exactly as parse_root builds it on insertion, so "Foo\Bar" and "foo\bar"
    // find the same entry.
    auto found = storage.files.find(storage_path_key(std::string(path)));
    if (found == storage.files.end()) return make_error(fmt::format("no such file in the storage: {}", path));
    // The pointer refers into storage.files and stays valid only while that map is left unchanged.
    return &found->second;
}

// A record's error as a file read reports it.
std::string file_read_error(std::string_view path, const std::string& error, std::size_t max_bytes) {
    // The cap error is recognised by its exact text for this max_bytes and reworded to name the
    // path; any other error passes through unchanged.
    if (error == blte_too_large_error(max_bytes)) {
        return fmt::format("{}: the file decodes to more than {} bytes", path, max_bytes);
    }
    return error;
}

}  // namespace

Result<std::string> casc_read_file(const CascStorage& storage, std::string_view path, std::size_t max_bytes) {
    auto records = file_records(storage, path);
    if (!records) return make_error(records.error());
    // Every record decodes straight into the content, under one cap for the
    // whole file: a file may name one large record many times over.
    std::string content;
    for (const KeyPrefix& key : **records) {
        Status part = append_encoded_file(storage.data_dir, storage.index, key, content, max_bytes);
        if (!part) return make_error(file_read_error(path, part.error(), max_bytes));
    }
    return content;
}

Status casc_read_file_pieces(const CascStorage& storage, std::string_view path, const BltePieceSink& sink,
                             std::size_t max_bytes) {
    auto records = file_records(storage, path);
    if (!records) return make_error(records.error());
    // The running total returned by each record's decode is passed into the next one, so the cap
    // counts bytes across all records, as in casc_read_file.
    std::size_t handed_on = 0;
    for (const KeyPrefix& key : **records) {
        auto part = decode_encoded_file_pieces(storage.data_dir, storage.index, key, sink, max_bytes, handed_on);
        if (!part) return make_error(file_read_error(path, part.error(), max_bytes));
        handed_on = *part;
    }
    return {};
}

// Nothing is taken from an opened CascStorage: build info, configuration and archive index are all
// read again on each call.
Result<std::string> read_config_named_file(const std::filesystem::path& install_dir, std::string_view name) {
    auto build_key = read_build_info(install_dir);
    if (!build_key) return make_error(build_key.error());
    auto config = read_build_config(install_dir, *build_key);
    if (!config) return make_error(config.error());

    auto entry = config->find(std::string(name));
    std::optional<KeyPrefix> key;
    if (entry != config->end()) key = second_token_key(entry->second);
    // A missing entry and an entry without a usable hex second token give the same error.
    if (!key) return make_error(fmt::format("build config names no {}", name));

    auto index = load_archive_index(data_folder(install_dir));
    if (!index) return make_error(index.error());
    return read_encoded_file(data_folder(install_dir), *index, *key);
}

}  // namespace tarvo
