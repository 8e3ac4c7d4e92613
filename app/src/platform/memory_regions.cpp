/*
 * Turns parsed memory-map lines into classed regions sorted by base address. A first pass collects
 * the files mapped private and executable. A second pass classes each line by sharing, anonymity,
 * kernel names and that file set, and splits a private line at the edges of the image range so
 * that the part inside becomes image. Access comes from the line's read flag alone.
 */
#include "platform/memory_regions.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

namespace tarvo::platform {

namespace {

bool is_anonymous(std::string_view path) {
    return path.empty() || path == "[heap]" || path.starts_with("[stack") || path.starts_with("[anon:");
}

// "[vdso]", "[vvar]", "[vsyscall]" and the like: memory of the kernel.
bool is_special(std::string_view path) { return path.starts_with('['); }

RegionKind kind_outside_image(const MapsEntry& entry, const std::set<std::string_view>& executable_files) {
    // Sharing is tested first, so a shared anonymous or special line is mapped, never private
    // memory.
    if (entry.shared) return RegionKind::mapped;
    if (is_anonymous(entry.path)) return RegionKind::private_memory;
    if (is_special(entry.path)) return RegionKind::mapped;
    // A private file line counts as image when some line of the same file is executable, so a
    // library's data and read-only parts follow its code.
    return executable_files.contains(entry.path) ? RegionKind::image : RegionKind::mapped;
}

}  // namespace

std::vector<RegionInfo> classify_regions(const std::vector<MapsEntry>& maps, std::uint64_t image_base,
                                         std::uint64_t image_size) {
    // The set holds views into the paths of `maps`, which lives for the whole call.
    std::set<std::string_view> executable_files;
    for (const MapsEntry& entry : maps) {
        if (entry.executable && !entry.shared && !is_special(entry.path) && !entry.path.empty()) {
            executable_files.insert(entry.path);
        }
    }
    // Saturates, so a base near the top with a large size does not wrap round to a small end.
    std::uint64_t image_end = image_size > UINT64_MAX - image_base ? UINT64_MAX : image_base + image_size;

    std::vector<RegionInfo> regions;
    auto add = [&](std::uint64_t begin, std::uint64_t end, RegionKind kind, const MapsEntry& entry) {
        if (end <= begin) return;
        RegionAccess access = entry.readable ? RegionAccess::readable : RegionAccess::no_access;
        regions.push_back({begin, end - begin, kind, access});
    };
    for (const MapsEntry& entry : maps) {
        RegionKind outside = kind_outside_image(entry, executable_files);
        // With no image range, or for a shared line, the line stays whole.
        if (image_size == 0 || entry.shared) {
            add(entry.start, entry.end, outside, entry);
            continue;
        }
        std::uint64_t inside_begin = std::clamp(image_base, entry.start, entry.end);
        std::uint64_t inside_end = std::clamp(image_end, entry.start, entry.end);
        add(entry.start, inside_begin, outside, entry);
        add(inside_begin, inside_end, RegionKind::image, entry);
        add(inside_end, entry.end, outside, entry);
    }
    // Sorting by base orders the result even when the input lines are not in address order.
    std::sort(regions.begin(), regions.end(), [](const RegionInfo& a, const RegionInfo& b) { return a.base < b.base; });
    return regions;
}

}  // namespace tarvo::platform
