// The "/overlay/data" route: one consistent snapshot of the two shared
// records, answered as the overlay data document.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "mem/watch/player_row.h"
#include "overlay_http/document/overlay_data.h"
#include "overlay_http/overlay_answer.h"
#include "overlay_http/overlay_handler_state.h"

namespace tarvo {

// Everything of the document that comes from the records; `strings` is left
// empty (it depends on the language alone). The caller holds the LiveState
// lock, then the AppSettings lock; `preset` is one of the settings' presets.
// `now` is the monotonic time the age of a pending effect test is taken at.
OverlayData snapshot_overlay_data(const LiveState& live, const AppSettings& settings, const Preset& preset,
                                  std::chrono::steady_clock::time_point now);

class KeptMembers;

// What the handler copies under both locks: the document without its players,
// chat, elements and strings, and the rows the players are made from; `kept`
// copies the inputs of the chat and the elements where they changed.
struct AnswerSnapshot {
    OverlayData document;
    std::vector<PlayerRow> player_rows;
};

AnswerSnapshot snapshot_for_answer(const LiveState& live, const AppSettings& settings, const Preset& preset,
                                   std::chrono::steady_clock::time_point now, KeptMembers& kept);

// The `strings` member: every overlay text key with its text in `lang`, in
// key order.
std::vector<OverlayString> overlay_string_member(Lang lang);

// Handler of "/overlay/data": 404 with an empty body when no preset has the
// server's port. Holds both locks only while copying out of the records; the
// texts and the JSON are written after they are released.
OverlayAnswer overlay_data(const OverlayHandlerState& state);

// 200 with the document as "application/json" and no cache-control header.
OverlayAnswer overlay_data_answer(const OverlayData& data);

// The same for a snapshot_for_answer, after the locks are released: its
// players, chat, elements and strings come from `kept` and `lang`.
OverlayAnswer overlay_data_answer(AnswerSnapshot snapshot, KeptMembers& kept, Lang lang);

}  // namespace tarvo
