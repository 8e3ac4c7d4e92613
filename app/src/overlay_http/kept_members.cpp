/*
 * Keeps the written JSON of the chat, elements and players members between polls on one server
 * thread. refresh runs under the locks and only copies the inputs that differ from those behind
 * the kept text, clearing that text; written runs after the locks and writes each cleared member
 * again, so refresh must come first for the chat and elements to be those of this poll. Player
 * entries are compared row by row, and the strings member comes from a table written once per
 * language.
 */
#include "overlay_http/kept_members.h"

#include <array>
#include <utility>

#include "mem/watch/overlay_players.h"
#include "overlay_http/element_entries.h"
#include "overlay_http/overlay_snapshot.h"

namespace tarvo {

namespace {

std::vector<bool> shown_flags(const ElementMap& elements, std::uint64_t overlay_time_ms) {
    std::vector<bool> shown;
    shown.reserve(elements.size());
    // One flag per map entry in iteration order, the same order elements_current walks when it
    // compares them.
    for (const auto& entry : elements) shown.push_back(element_visible_now(elements, entry.first, overlay_time_ms));
    return shown;
}

}  // namespace

// The entries depend on the clock only through each element's visibility, so
// kept entries stay right at a later time that shows and hides the same ones.
bool KeptMembers::elements_current(const Elements& kept, const ElementMap& elements, std::uint64_t overlay_time_ms,
                                   Lang lang) {
    // A difference in language or in any element setting makes the text stale; only then is
    // visibility compared, and since the maps are equal here, shown holds exactly one flag for
    // each entry walked below.
    if (kept.json.empty() || kept.lang != lang || kept.elements != elements) return false;
    std::size_t i = 0;
    for (const auto& entry : kept.elements) {
        if (element_visible_now(kept.elements, entry.first, overlay_time_ms) != kept.shown[i++]) return false;
    }
    return true;
}

void KeptMembers::refresh(const LiveState& live, const AppSettings& settings, const Preset& preset) {
    if (chat_.json.empty() || !chat_inputs_current(chat_.inputs, live, settings)) {
        chat_.json.clear();  // cleared first: a copy that fails midway leaves nothing that looks written
        chat_.inputs = chat_inputs(live, settings);
    }
    // When only the clock moved without changing any visibility, the kept overlay_time_ms stays as
    // it was, since the kept text is still right for the new time.
    if (!elements_current(elements_, preset.elements, live.overlay_time_ms, settings.language)) {
        elements_.json.clear();
        elements_.elements = preset.elements;
        elements_.overlay_time_ms = live.overlay_time_ms;
        elements_.lang = settings.language;
        elements_.shown = shown_flags(elements_.elements, elements_.overlay_time_ms);
    }
}

void KeptMembers::write_players(std::vector<PlayerRow>&& rows, Lang lang) {
    // The member is cleared before any entry changes, so that a write that
    // fails midway leaves nothing that looks written.
    const ObjectNames* names = loaded_object_names();
    // A different language or a different published names table (compared by address) makes every
    // kept entry stale, so all are dropped.
    if (players_.lang != lang || players_.names != names) {
        players_.json.clear();
        players_.entries.clear();
        players_.lang = lang;
        players_.names = names;
    }
    // A change in player count changes the array even when every remaining entry is reused.
    if (players_.entries.size() != rows.size()) players_.json.clear();
    players_.entries.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        PlayerEntry& entry = players_.entries[i];
        // An entry already written from an equal row is reused; e.g. with three players where only
        // the second row changed, only that entry is written again and the array is rebuilt from
        // all three texts.
        if (!entry.json.empty() && entry.row == rows[i]) continue;
        players_.json.clear();
        entry.json.clear();
        entry.row = rows[i];
        std::vector<PlayerRow> row;
        row.push_back(std::move(rows[i]));
        // build_overlay_players is given a one-row list so each entry is made on its own; front()
        // takes the player made from that row.
        OverlayPlayer player = std::move(build_overlay_players(std::move(row), lang_index(lang)).front());
        entry.json = overlay_player_json(player, std::move(entry.json));
    }
    // Any change above cleared the array, so it is rebuilt here from the entries' texts, reusing
    // its own buffer.
    if (players_.json.empty()) {
        std::vector<std::string_view> entries;
        entries.reserve(players_.entries.size());
        for (const PlayerEntry& entry : players_.entries) entries.push_back(entry.json);
        players_.json = json_array_of(entries, std::move(players_.json));
    }
}

WrittenMembers KeptMembers::written(std::vector<PlayerRow>&& rows, Lang lang) {
    // The cleared string is passed back as the buffer so its capacity is kept for the new text.
    if (chat_.json.empty()) chat_.json = overlay_chat_json(chat_state(chat_.inputs), std::move(chat_.json));
    if (elements_.json.empty()) {
        elements_.json = overlay_elements_json(
            overlay_element_texts(elements_.elements, elements_.overlay_time_ms, elements_.lang), std::move(elements_.json));
    }
    write_players(std::move(rows), lang);
    // The views point into this object's kept strings and the run-long strings table, so they stay
    // valid only until the next call changes those strings.
    return {players_.json, chat_.json, overlay_strings_member_json(lang), elements_.json};
}

std::string_view overlay_strings_member_json(Lang lang) {
    static const std::array<std::string, LANG_COUNT> written = [] {
        std::array<std::string, LANG_COUNT> texts;
        for (Lang each : ALL_LANGS) texts[lang_index(each)] = overlay_strings_json(overlay_string_member(each));
        return texts;
    }();
    // An index past the table gives an empty view, which the document writer then writes from the
    // record, as for any empty member.
    if (lang_index(lang) >= LANG_COUNT) return {};
    return written[lang_index(lang)];
}

}  // namespace tarvo
