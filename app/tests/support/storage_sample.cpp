/*
 * Writes a reproducible synthetic storage through one StorageBuilder: a pool of zlib content
 * records, one fresh key per path pointing into that pool, TVFS roots nested under a top root, and
 * filler index entries up to the requested count. A small linear congruential generator makes the
 * paths and text, so equal shapes give equal bytes.
 */
#include "storage_sample.h"

#include <fmt/format.h>

#include "storage_builder.h"

namespace tarvo::test {

namespace {

const char* const kTopFolders[] = {"units", "abilities", "buildings", "doodads", "environment", "ui",
                                   "textures", "sound", "replaceabletextures", "splats", "objects", "maps"};
const char* const kSubFolders[] = {"human", "orc", "undead", "nightelf", "creeps", "critters", "neutral", "other",
                                   "spells", "items", "effects", "portraits", "icons", "glues", "cursors", "misc"};
const char* const kExtensions[] = {".mdx", ".blp", ".dds", ".txt", ".slk", ".flac", ".mdl", ".png"};
const char* const kWords[] = {"footman ", "grunt ", "ghoul ", "archer ", "Peasant ", "peon ", "acolyte ", "wisp ",
                              "= ", "\n", "0.75 ", "Art=", "Tip ", "Hotkey=", "[", "] ", "UberTip=\"", "\",", "|cffffcc00",
                              "Level ", "damage ", "armor ", "mana ", "cooldown "};

// The low bits of this generator repeat with short periods, so only the upper 24 bits are
// returned.
std::uint32_t next_random(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

}  // namespace

std::string sample_path(std::size_t i) {
    // The seed depends only on i, and i also enters the file name, so each path is stable and
    // distinct from every other.
    std::uint32_t state = static_cast<std::uint32_t>(i * 2654435761u + 17);
    const char* top = kTopFolders[next_random(state) % std::size(kTopFolders)];
    const char* sub = kSubFolders[next_random(state) % std::size(kSubFolders)];
    const char* ext = kExtensions[next_random(state) % std::size(kExtensions)];
    return fmt::format("{}\\{}\\Asset{:03}\\File_{}{}", top, sub, next_random(state) % 200, i, ext);
}

SampleStorageShape quick_sample_shape() {
    SampleStorageShape shape;
    shape.index_entries = 100'000;
    shape.paths = 30'000;
    shape.distinct_records = 512;
    return shape;
}

std::string sample_text(std::size_t size, unsigned seed) {
    std::string out;
    // The last piece may overrun size by one word or a few digits; the resize below cuts the text
    // back to exactly size bytes.
    out.reserve(size + 32);
    std::uint32_t state = seed * 7919u + 1;
    while (out.size() < size) {
        std::uint32_t r = next_random(state);
        if (r % 16 == 0) {
            out += fmt::format("{}", r % 100000);
        } else {
            out += kWords[r % std::size(kWords)];
        }
    }
    out.resize(size);
    return out;
}

SampleStorage write_sample_storage(const std::filesystem::path& install, const SampleStorageShape& shape) {
    StorageBuilder builder;
    SampleStorage sample;

    // Content records, in archives of at most 64 MiB as the game keeps them.
    std::vector<IndexEntry> pool;
    std::size_t archive_bytes = 0;
    std::uint16_t archive = 0;
    for (std::size_t i = 0; i < shape.distinct_records; ++i) {
        // Checked before each record, so an archive is closed only after its running total has
        // passed 64 MiB.
        if (archive_bytes > (64u << 20)) {
            builder.use_archive(++archive);
            archive_bytes = 0;
        }
        std::string text = sample_text(shape.record_bytes, static_cast<unsigned>(i));
        std::string record = shape.record_bytes > 65536 ? blte_zlib_chunks(text, 65536) : blte_single(zlib_block(text));
        builder.add_record(record);
        // The 30 counts each record's archive entry header.
        archive_bytes += record.size() + 30;
        sample.archive_bytes += record.size() + 30;
        pool.push_back(builder.last_entry());
    }

    // Every path has a key of its own whose index entry points at a pooled record.
    std::uint64_t next_key = 1;
    // Copies a pooled record's location under a new key counted from 1, so many keys share one
    // record; with 512 records, paths 3 and 515 both point at record 3.
    auto file_key = [&](std::size_t i) {
        IndexEntry entry = pool[i % pool.size()];
        entry.key = test_key(next_key++);
        builder.add_index_entry(entry);
        return entry.key;
    };

    const std::size_t root_count = shape.nested_roots + 1;
    std::vector<std::vector<TvfsFile>> roots(root_count);
    std::vector<std::string> prefixes(root_count);
    for (std::size_t r = 1; r < root_count; ++r) prefixes[r] = fmt::format("mod{}.w3mod:", r);
    // Root 2's sample paths thus read "mod1.w3mod:_hd.w3mod:...".
    if (root_count > 2) prefixes[2] = prefixes[1] + "_hd.w3mod:";  // root 2 lies inside root 1
    for (std::size_t i = 0; i < shape.paths; ++i) {
        // Paths go round-robin over the roots; with 7 roots, path 9 lands in root 2.
        std::size_t r = i % root_count;
        std::string path = sample_path(i);
        std::vector<KeyPrefix> keys = {file_key(i)};
        // Every 50th path also gets a key on the next pooled record.
        if (i % 50 == 0) keys.push_back(file_key(i + 1));  // some files span two records
        roots[r].push_back({path, keys});
        sample.paths.push_back(prefixes[r] + path);
    }

    // Innermost roots first: an entry needs the key of the root it names.
    std::vector<KeyPrefix> root_keys(root_count);
    for (std::size_t r = root_count; r-- > 0;) {
        // Root 1 names root 2, whose key was made on the previous pass of this descending loop.
        if (r == 1 && root_count > 2) roots[1].push_back({"_hd.w3mod\\", {root_keys[2]}});
        if (r == 0) {
            for (std::size_t n = 1; n < root_count; ++n) {
                // Root 2 is skipped here because it is reached only through root 1.
                if (n != 2) roots[0].push_back({fmt::format("mod{}.w3mod\\", n), {root_keys[n]}});
            }
        }
        root_keys[r] = builder.add_record(blte_zlib_chunks(tvfs_root_bytes(roots[r]), 65536));
        // Registered innermost first, so vfs-1 names the highest-numbered root.
        if (r > 0) builder.add_nested_root(root_keys[r]);
    }
    builder.set_vfs_root(root_keys[0]);

    // The rest of the index: entries of records this sample never reads.
    while (builder.record_count() < shape.index_entries) {
        // record_count already includes the content, path and root entries, so when those reach
        // index_entries nothing is added; next_key continues past the path keys, so no key
        // repeats.
        IndexEntry entry = pool[next_key % pool.size()];
        entry.key = test_key(next_key++);
        builder.add_index_entry(entry);
    }
    sample.index_entries = builder.record_count();
    builder.write(install);
    return sample;
}

}  // namespace tarvo::test
