// Where the game saves the replays of played matches, whether it saves them
// at all, and the newest replay on disk: the evidence that tells a played
// match from a replay that was only watched (watching writes no replay).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory.h"

namespace tarvo {

struct ReplayFolders {
    std::vector<std::filesystem::path> folders;  // in discovery order, no repeats
    bool autosave = true;  // false only when the preferences say autosaveReplay=0
};

// At most this many replay files are looked at by one walk.
inline constexpr uint32_t kReplayFileLimit = 20000;
// Files are examined down to this many folder levels below the start folder.
inline constexpr uint32_t kReplayFolderDepth = 4;

// The user's Documents folders that exist: the profile's "Documents", then
// "Documents", "Dokumenty" and "Dokumente" inside every "OneDrive*" folder.
std::vector<std::filesystem::path> documents_folder_candidates();

// The Replays folder of every game account, and the autosave setting.
ReplayFolders find_replay_folder();

// One status line (without a line end) saying whether replays can be told from matches.
std::string replay_folder_note(const ReplayFolders& lookup);

// The last-write time (100 ns ticks since 1601-01-01 UTC) of the newest
// ".w3g" file under the folder; links are not followed.
std::optional<int64_t> newest_replay_time(const std::filesystem::path& folder);

// Keeps the entries that are existing directories, in order.
void keep_existing_dirs(std::vector<std::filesystem::path>& paths);

// Drops each entry equal to the entry kept just before it.
void dedup_paths(std::vector<std::filesystem::path>& paths);

// Component-wise path equality: separators and a trailing one do not matter, letter case does.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

bool contains_path(const std::filesystem::path& path, const std::vector<std::filesystem::path>& paths);

// The next entry that can be read; none at the end.
std::optional<DirEntry> next_dir_entry(DirectoryListing& listing);

}  // namespace tarvo
