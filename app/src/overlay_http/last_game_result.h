// The `result` block of the overlay data document: the user's last finished
// match as the history row and the lineup at the finish recorded it.
#pragma once

#include <string_view>

#include "overlay_http/document/overlay_data.h"
#include "state/live_state.h"

namespace tarvo {

// Texts the row lacks read "unknown"; a row without an end time lasts 0 s.
// The sides are the lineup's teams in ascending order; a side is `mine` when
// it is the team of the first lineup player named `battle_tag` (ignoring ASCII
// case), so no side is when the user is not in the lineup.
MatchResult last_game_result(const LastGame& last, std::string_view battle_tag);

}  // namespace tarvo
