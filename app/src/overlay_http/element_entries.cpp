/*
 * Builds the document's element entries from the preset's element map. overlay_element_texts
 * orders the map's entries by id and hands each to element_entry, which copies the settings,
 * raises or clamps a few values and fills the item lists. content_lines splits a list setting into
 * its non-empty trimmed lines, and the media routes use the same split, so index i in an entry's
 * items and in a media request names the same line.
 */
#include "overlay_http/element_entries.h"

#include <algorithm>

#include "common/text.h"
#include "gui/translations/translations.h"

namespace tarvo {

namespace {

// The shortest time the page shows one rotating item.
constexpr std::uint32_t kMinItemMs = 500;

// "/overlay/image/0", "/overlay/image/1" ...: one address per line of the
// list, so the page never sees the file paths.
std::vector<std::string> media_addresses(std::string_view route, std::string_view content) {
    // Only the line count is used, and address i stands for line i of content_lines; e.g. content
    // "a.png\n\nb.png" has two lines and gives ".../0" and ".../1".
    std::size_t count = content_lines(content).size();
    std::vector<std::string> addresses;
    addresses.reserve(count);
    for (std::size_t i = 0; i < count; ++i) addresses.push_back(std::string(route) + std::to_string(i));
    return addresses;
}

OverlayElement element_entry(const ElementMap& elements, const std::string& id, const ElementSettings& element,
                             std::uint64_t overlay_time_ms, Lang lang) {
    OverlayElement entry;
    entry.id = id;
    // Visibility is asked of the whole map by id at the given overlay time; it is the only field
    // here that depends on the clock.
    entry.shown = element_visible_now(elements, id, overlay_time_ms);
    entry.x = element.x;
    entry.y = element.y;
    entry.scale = element.scale;
    entry.accent = element.accent;
    entry.text = element.text;
    entry.bg_opacity = element.bg_opacity;
    entry.opacity = element.opacity;
    entry.animation = animation_name(element.animation);
    entry.anim_exit = animation_name(element.anim_exit);
    entry.anim_ms = element.anim_ms;
    entry.font_scale = element.font_scale;
    entry.description = tr_desc(lang, id);
    entry.scope = scope_name(element.scope);
    entry.w3c_only = element.w3c_only;
    // A shorter item time is raised to the minimum, e.g. 200 ms becomes 500 ms; longer ones pass
    // unchanged.
    entry.item_ms = std::max(element.item_ms, kMinItemMs);
    entry.item_gap_ms = element.item_gap_ms;
    // Volume is held to 0..1, e.g. 1.4 gives 1.0 and -0.2 gives 0.0.
    entry.volume = std::clamp(element.volume, 0.0f, 1.0f);
    entry.fx_win = element.fx_win;
    entry.fx_loss = element.fx_loss;

    // Only these four ids fill items or captions; any other element leaves them empty. Sounds keep
    // their win and loss lists apart, so each of the two routes indexes its own list from 0.
    if (id == "notes") {
        entry.items = content_lines(element.content);
    } else if (id == "images") {
        entry.items = media_addresses("/overlay/image/", element.content);
    } else if (id == "sounds") {
        entry.items = media_addresses("/overlay/sound/win/", element.content);
        entry.items_alt = media_addresses("/overlay/sound/loss/", element.content_alt);
    } else if (id == "result_fx") {
        entry.caption_win = trim_white_space(element.content);
        entry.caption_loss = trim_white_space(element.content_alt);
    }
    return entry;
}

}  // namespace

std::vector<std::string> content_lines(std::string_view content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = content.find('\n', start);
        // The last piece has end npos, which substr takes as the rest of the text; a trailing line
        // feed leaves an empty piece that is dropped. E.g. " a \r\n\nb\n" gives "a" and "b".
        std::string_view line = trim_white_space(content.substr(start, end == std::string_view::npos ? end : end - start));
        if (!line.empty()) lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<OverlayElement> overlay_element_texts(const ElementMap& elements, std::uint64_t overlay_time_ms, Lang lang) {
    // Sorted before the entries are built, so that no entry is moved.
    std::vector<const ElementMap::value_type*> sorted;
    sorted.reserve(elements.size());
    for (const auto& entry : elements) sorted.push_back(&entry);
    // Keys are distinct in the map, so ordering by key alone gives one fixed order on every call,
    // whatever order the map iterates in.
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    std::vector<OverlayElement> entries;
    entries.reserve(sorted.size());
    for (const auto* entry : sorted) {
        entries.push_back(element_entry(elements, entry->first, entry->second, overlay_time_ms, lang));
    }
    return entries;
}

}  // namespace tarvo
