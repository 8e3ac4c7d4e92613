/*
 * Finds the folders where each game account saves its replays, reads whether the preferences file
 * turns autosave off, and finds the write time of the newest replay file by walking a folder tree.
 * documents_folder_candidates supplies the Documents folders that exist. find_replay_folder walks
 * that list once to collect account Replays folders, then lists it again to read the first
 * preferences file it can find. replay_folder_note turns the result into one status line. The path
 * helpers filter candidate lists, and next_dir_entry skips failed entries, so every listing loop
 * sees only entries that could be read.
 */
#include "mem/mod/replay_folder.h"

#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/utf8.h"
#include "common/text.h"
#include "platform/folders.h"

namespace tarvo {

namespace fs = std::filesystem;

namespace {

// Preferences files are a few kilobytes; anything far larger is not one.
constexpr std::uintmax_t kPreferencesMaxBytes = 1 << 20;

// Gives no value when the size cannot be read, the size is over the 1 MiB cap, the file cannot be
// opened, the read fails or the bytes are not valid UTF-8. The size is checked first, so an
// oversized file is never loaded.
std::optional<std::string> read_utf8_file(const fs::path& path) {
    std::error_code error;
    std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kPreferencesMaxBytes) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || !is_valid_utf8(text)) return std::nullopt;
    return text;
}

// The first "autosaveReplay=" line decides; "0" turns saving off.
bool autosave_from_preferences(std::string_view text) {
    // Splits on '\n' and strips one trailing '\r', so both line endings work, and skips lines
    // without '='. Example: " autosaveReplay = 0" trims to key and value and gives false, while an
    // empty or any other value gives true.
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (trim_white_space(line.substr(0, equals)) != "autosaveReplay") continue;
        return trim_white_space(line.substr(equals + 1)) != "0";
    }
    // No matching line means saving is taken to be on.
    return true;
}

// Only the first folder whose preferences file reads as UTF-8 decides, even when that file lacks
// the key. With no readable file at all, autosave counts as on.
bool read_autosave(const std::vector<fs::path>& documents) {
    for (const fs::path& folder : documents) {
        std::optional<std::string> text = read_utf8_file(folder / "Warcraft III" / "War3Preferences.txt");
        if (text) return autosave_from_preferences(*text);
    }
    return true;
}

// A dot at index 0 (".w3g") counts as having no name before the extension. The extension is
// matched without regard to case, so "Match.W3G" passes and "match.w3g.bak" does not.
bool is_replay_file_name(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view extension = name.substr(dot + 1);
    return ascii_equal_ignore_case(extension, "w3g");
}

}  // namespace

// The profile's Documents folder comes first, then three localized names under each matching entry
// in listing order. rfind at position 0 is a prefix test, and entries with non-UTF-8 names are
// skipped. Without a profile folder the list is empty. Missing folders are removed before
// dedup_paths, which only drops adjacent repeats.
std::vector<fs::path> documents_folder_candidates() {
    std::optional<std::string> profile = user_profile_folder();
    if (!profile) return {};
    fs::path home(*profile);
    std::vector<fs::path> candidates{home / "Documents"};
    if (auto listing = DirectoryListing::open(home)) {
        while (std::optional<DirEntry> entry = next_dir_entry(*listing)) {
            if (!is_valid_utf8(entry->name) || entry->name.rfind("OneDrive", 0) != 0) continue;
            for (const char* documents : {"Documents", "Dokumenty", "Dokumente"}) {
                candidates.push_back(entry->path / documents);
            }
        }
    }
    keep_existing_dirs(candidates);
    dedup_paths(candidates);
    return candidates;
}

// Each account folder under BattleNet adds its Replays subfolder when that subfolder exists.
// contains_path keeps out repeats even when they come from different Documents folders, and
// discovery order is kept.
ReplayFolders find_replay_folder() {
    ReplayFolders lookup;
    for (const fs::path& documents : documents_folder_candidates()) {
        auto accounts = DirectoryListing::open(documents / "Warcraft III" / "BattleNet");
        if (!accounts) continue;
        while (std::optional<DirEntry> account = next_dir_entry(*accounts)) {
            fs::path replays = account->path / "Replays";
            if (is_existing_directory(replays) && !contains_path(replays, lookup.folders)) {
                lookup.folders.push_back(std::move(replays));
            }
        }
    }
    // Listed afresh: a preferences file is looked for in the folders as they are now.
    lookup.autosave = read_autosave(documents_folder_candidates());
    return lookup;
}

std::string replay_folder_note(const ReplayFolders& lookup) {
    if (lookup.folders.empty()) return "replays: no replay folder found - replays cannot be told from matches";
    if (!lookup.autosave) {
        return "replays: autosaveReplay=0 in War3Preferences.txt - replays cannot be told from matches";
    }
    return fmt::format("replays: watching {} folder(s) to tell replays from matches", lookup.folders.size());
}

// Walks depth-first with an explicit stack of (folder, depth) and does not enter linked folders or
// folders deeper than kReplayFolderDepth. After kReplayFileLimit replay files have been counted,
// the walk stops and returns the newest time so far. Folders that cannot be opened are skipped,
// and finding no replay gives no value.
std::optional<int64_t> newest_replay_time(const fs::path& folder) {
    std::optional<int64_t> newest;
    uint32_t count = 0;
    std::vector<std::pair<fs::path, uint32_t>> stack{{folder, 0}};
    while (!stack.empty()) {
        auto [path, depth] = std::move(stack.back());
        stack.pop_back();
        auto listing = DirectoryListing::open(path);
        if (!listing) continue;
        while (std::optional<DirEntry> entry = next_dir_entry(*listing)) {
            if (count >= kReplayFileLimit) return newest;
            if (entry->is_directory && !entry->is_link) {
                if (depth < kReplayFolderDepth) stack.emplace_back(entry->path, depth + 1);
                continue;
            }
            if (!is_replay_file_name(entry->name)) continue;
            if (!newest || *newest <= entry->last_write) newest = entry->last_write;
            ++count;
        }
    }
    return newest;
}

void keep_existing_dirs(std::vector<fs::path>& paths) {
    std::erase_if(paths, [](const fs::path& path) { return !is_existing_directory(path); });
}

// Each path is compared only with the last one kept, so [A, B, A] stays as it is and only runs of
// equal neighbours collapse.
void dedup_paths(std::vector<fs::path>& paths) {
    std::vector<fs::path> kept;
    for (fs::path& path : paths) {
        if (kept.empty() || !same_path(kept.back(), path)) kept.push_back(std::move(path));
    }
    paths = std::move(kept);
}

// Advances through both component sequences together, skipping empty components on each side, and
// the paths are equal only when both run out together. Example: "a/b/" gives a, b, (empty) and
// "a/b" gives a, b, so they match.
bool same_path(const fs::path& a, const fs::path& b) {
    auto ia = a.begin();
    auto ib = b.begin();
    // An empty component is what a trailing separator leaves behind.
    auto skip_empty = [](fs::path::iterator& it, const fs::path::iterator& end) {
        while (it != end && it->empty()) ++it;
    };
    while (true) {
        skip_empty(ia, a.end());
        skip_empty(ib, b.end());
        if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
        if (ia->native() != ib->native()) return false;
        ++ia;
        ++ib;
    }
}

bool contains_path(const fs::path& path, const std::vector<fs::path>& paths) {
    for (const fs::path& entry : paths) {
        if (same_path(entry, path)) return true;
    }
    return false;
}

// Keeps pulling past failed results, so one unreadable entry does not cut the listing short.
std::optional<DirEntry> next_dir_entry(DirectoryListing& listing) {
    while (std::optional<Result<DirEntry>> entry = listing.next()) {
        if (entry->ok()) return std::move(*entry).value();
    }
    return std::nullopt;
}

}  // namespace tarvo
