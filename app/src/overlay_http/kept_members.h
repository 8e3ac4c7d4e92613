// The large members of the overlay data document, kept written from one poll
// to the next. Most polls find the chat, the elements and the player entries
// as they were, and writing them is most of a document's cost, so each server
// thread keeps the text of each with what it was made from and writes it again
// only when that differs. The bytes are those a fresh document would have.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gui/translations/lang.h"
#include "icons/object_names.h"
#include "mem/watch/player_row.h"
#include "overlay_http/chat_member.h"
#include "overlay_http/document/overlay_data.h"
#include "overlay_http/document/overlay_data_json.h"
#include "settings/app_settings.h"
#include "state/live_state.h"

namespace tarvo {

class KeptMembers {
public:
    // Under both locks: copies the inputs of the chat and of the preset's
    // elements where they differ from those of the kept texts.
    void refresh(const LiveState& live, const AppSettings& settings, const Preset& preset);

    // After the locks are released: the chat and elements of the last refresh,
    // the players of `rows` (this document's player rows) and the strings in
    // `lang`, each written now where it differs from what the kept text was
    // written from. The views stay valid until the next call.
    WrittenMembers written(std::vector<PlayerRow>&& rows, Lang lang);

private:
    struct Chat {
        ChatInputs inputs;
        std::string json;  // empty until written from `inputs`
    };
    struct Elements {
        ElementMap elements;
        std::uint64_t overlay_time_ms = 0;
        Lang lang = Lang::en;
        std::vector<bool> shown;  // of each element in the map's order, at overlay_time_ms
        std::string json;         // empty until written from the above
    };
    // Each player's entry is kept on its own: while the user plays, only the
    // user's army is read, so one entry changes and the others stay.
    struct PlayerEntry {
        PlayerRow row;
        std::string json;  // empty until written from `row`
    };
    // Object names are looked up while the entries are made: the names
    // published for the run (none before they are read) count as an input.
    struct Players {
        std::vector<PlayerEntry> entries;
        Lang lang = Lang::en;
        const ObjectNames* names = nullptr;
        std::string json;  // the member, empty until written from the entries
    };

    void write_players(std::vector<PlayerRow>&& rows, Lang lang);
    static bool elements_current(const Elements& kept, const ElementMap& elements, std::uint64_t overlay_time_ms,
                                 Lang lang);

    Chat chat_;
    Elements elements_;
    Players players_;
};

// The `strings` member in `lang`; the texts never change, so each language's is
// written once for the run. Empty for a language without tables.
std::string_view overlay_strings_member_json(Lang lang);

}  // namespace tarvo
