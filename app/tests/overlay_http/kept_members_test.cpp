// The handler keeps the chat, elements and player entries written from one
// poll to the next: after any change of what they are made from, its document
// must be the one written from scratch.
#include <chrono>
#include <functional>
#include <utility>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "icons/object_names.h"
#include "overlay_http/document/overlay_data_json.h"
#include "overlay_http/kept_members.h"
#include "overlay_http/overlay_snapshot.h"
#include "support/four_v_four.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

// A fixed instant rather than the real clock, so the kept and the fresh document of one comparison
// are built for the same moment, and any difference between them comes from the kept members
// alone.
const auto kNow = std::chrono::steady_clock::time_point(100h);

// The last preset, served at the state's port, gets a cyclic element shown for
// 1 s of every 2 s of the overlay clock; the effect test is 2.5 s old at kNow.
OverlayHandlerState state_with_ticker() {
    OverlayHandlerState state = test::four_v_four_state(4140);
    // Set relative to kNow rather than the real clock, because every document in this file is
    // taken at kNow; only then is the effect test's age fixed.
    state.live->lock()->fx_test->at = kNow - 2500ms;
    auto settings = state.settings->lock();
    ElementSettings ticker = default_element_settings();
    ticker.mode = ElementMode::Cyclic;
    ticker.show_ms = 1000;
    // Shown for 1000 ms, then hidden for 1000 ms, gives the 2 s cycle. At an overlay clock of
    // 123456 the ticker is hidden. 124456 is 1000 ms later, so it is shown. 125456 is one whole
    // cycle later, so it is hidden again. The last two clock entries of the change table rely on
    // this.
    ticker.interval_ms = 1000;
    // operator[] adds the element, or replaces one of that name, in the served preset only.
    settings->presets.back().elements["ticker"] = ticker;
    return state;
}

// One poll's document as the handler writes it, with `kept`.
std::string kept_document(OverlayHandlerState& state, KeptMembers& kept, std::uint16_t port) {
    // Both locks are taken only in the inner scope, so the snapshot is built under them and
    // serialization runs after they are released.
    AnswerSnapshot snapshot;
    Lang lang;
    {
        auto live = state.live->lock();
        auto settings = state.settings->lock();
        // The snapshot gets `kept` so it can reuse what an earlier poll kept. preset_for_port is
        // dereferenced without a check, so `port` must belong to a preset.
        snapshot = snapshot_for_answer(*live, *settings, *preset_for_port(*settings, port), kNow, kept);
        lang = settings->language;
    }
    // The answer body is a variant; these documents are expected in its string alternative, and
    // std::get throws std::bad_variant_access if another alternative is held.
    return std::get<std::string>(overlay_data_answer(std::move(snapshot), kept, lang).body);
}

// The reference document: built with no KeptMembers at all, at the same kNow, with the locks held
// through serialization.
std::string fresh_document(OverlayHandlerState& state, std::uint16_t port) {
    auto live = state.live->lock();
    auto settings = state.settings->lock();
    OverlayData data = snapshot_overlay_data(*live, *settings, *preset_for_port(*settings, port), kNow);
    // The kept path adds the interface strings from `lang` inside overlay_data_answer, so the
    // reference must add them itself or the two documents would differ in this member.
    data.strings = overlay_string_member(settings->language);
    return overlay_data_json(data);
}

// Equal documents, or where the first difference is (documents are long).
testing::AssertionResult same_document(const std::string& got, const std::string& want) {
    if (got == want) return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    // The window starts 60 bytes before the first difference, clamped at 0, and shows 120 bytes of
    // each: a difference at byte 1000 shows bytes 940 to 1059. When one document is a prefix of
    // the other, `at` is the shorter length.
    std::size_t from = at < 60 ? 0 : at - 60;
    return testing::AssertionFailure() << "documents differ at byte " << at << ": got ..." << got.substr(from, 120)
                                       << "... want ..." << want.substr(from, 120) << "...";
}

// One input change. `what` labels the failure trace, and `apply` edits the live state or the
// settings while both locks are held. `changes_document` says whether the served document must
// differ afterwards.
struct Change {
    const char* what;
    std::function<void(LiveState&, AppSettings&)> apply;
    bool changes_document = true;
};

// Every settings change meant for the served document goes through here, so it edits the preset
// that state_with_ticker gave the ticker.
Preset& served(AppSettings& s) { return s.presets.back(); }

// Built once, on the first call. The entries index fixed positions of the fixture (armies up to 6,
// slots 0 and 5, unit 2, hero 1, chat message 40), so the fixture must be at least that large. In
// ChangesOneAfterAnotherAndBack the entries apply to one state in this order, so the slot swap
// must stay before the slot removals.
const std::vector<Change>& changes() {
    static const std::vector<Change> table = {
        {"an army's gold", [](LiveState& l, AppSettings&) { l.game_snapshot.armies[3].gold = 7; }},
        {"a unit count", [](LiveState& l, AppSettings&) { l.game_snapshot.armies[0].units[2].count += 1; }},
        {"a hero's item", [](LiveState& l, AppSettings&) { l.game_snapshot.armies[5].heroes[1].items.pop_back(); }},
        {"a rating of the ongoing match",
         [](LiveState& l, AppSettings&) { l.ongoing_match->teams[1].players[2].currentMmr = 1999; }},
        {"two armies", [](LiveState& l, AppSettings&) {
             // Two armies change in one step, so both of their kept entries must be replaced
             // before the next poll.
             l.game_snapshot.armies[1].apm = 90;
             l.game_snapshot.armies[6].workers = 30;
         }},
        {"two players' places", [](LiveState& l, AppSettings&) {
             // The same players end up in other slots; only their places change.
             std::swap(l.shm_snapshot.slots[0], l.shm_snapshot.slots[5]);
         }},
        {"an observer slot", [](LiveState& l, AppSettings&) { l.shm_snapshot.slots.pop_back(); }},
        {"an observer slot more", [](LiveState& l, AppSettings&) { l.shm_snapshot.slots.push_back({"Late#9", 2, 2}); }},
        {"players from the lineup", [](LiveState& l, AppSettings&) { l.shm_snapshot.slots.clear(); }},
        {"a new chat line",
         [](LiveState& l, AppSettings&) { append_youtube_chat(l, {{"new1", "@late", "#ffffff", "hello"}}, {}); }},
        {"a chat line's text", [](LiveState& l, AppSettings&) { l.chat_messages[40].text = "edited"; }},
        {"a deleted chat line", [](LiveState& l, AppSettings&) { l.chat_deleted.back() = "author:channel"; }},
        {"the chat channel", [](LiveState&, AppSettings& s) { s.chat_channel = "other_channel"; }},
        {"the chat icons", [](LiveState&, AppSettings& s) { s.chat_icons = "accent"; }},
        {"the message time", [](LiveState&, AppSettings& s) { s.chat_message_ms += 1; }},
        {"the message count", [](LiveState&, AppSettings& s) { s.chat_max_messages += 1; }},
        {"the chat animation time", [](LiveState&, AppSettings& s) { s.chat_anim_ms += 1; }},
        {"the chat enter animation", [](LiveState&, AppSettings& s) { s.chat_enter = ChatAnimation::Scale; }},
        {"the chat exit animation", [](LiveState&, AppSettings& s) { s.chat_exit = ChatAnimation::SlideUp; }},
        {"Twitch on", [](LiveState&, AppSettings& s) { s.chat_twitch_on = !s.chat_twitch_on; }},
        {"YouTube on", [](LiveState&, AppSettings& s) { s.chat_youtube_on = !s.chat_youtube_on; }},
        {"Twitch colours", [](LiveState&, AppSettings& s) { s.chat_twitch_colors = !s.chat_twitch_colors; }},
        {"the language", [](LiveState&, AppSettings& s) { s.language = Lang::ko; }},
        {"an element's place", [](LiveState&, AppSettings& s) { served(s).elements["notes"].x = 321.5f; }},
        {"an element's list", [](LiveState&, AppSettings& s) { served(s).elements["notes"].content = "only line"; }},
        {"an element switched off", [](LiveState&, AppSettings& s) { served(s).elements["images"].visible = false; }},
        {"an element removed", [](LiveState&, AppSettings& s) { served(s).elements.erase("sounds"); }},
        // The clock starts at 123456, where the ticker is hidden.
        {"the clock showing the cyclic element", [](LiveState& l, AppSettings&) { l.overlay_time_ms = 124456; }},
        {"the clock keeping what is shown", [](LiveState& l, AppSettings&) { l.overlay_time_ms = 125456; }, false},
        {"another preset's element",
         [](LiveState&, AppSettings& s) { s.presets.front().elements["notes"].x = 1; }, false},
    };
    return table;
}

TEST(KeptMembers, EveryChangeOfAnInputGivesTheFreshDocument) {
    // Each change starts from its own state and an empty KeptMembers, so here the entries do not
    // affect one another.
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.what);
        OverlayHandlerState state = state_with_ticker();
        KeptMembers kept;
        // The first poll finds nothing kept and fills `kept`.
        std::string before = kept_document(state, kept, state.port);
        ASSERT_TRUE(same_document(before, fresh_document(state, state.port)));
        ASSERT_TRUE(same_document(kept_document(state, kept, state.port), before));  // from the kept members
        {
            auto live = state.live->lock();
            auto settings = state.settings->lock();
            // The locks are released at the end of this scope, before kept_document takes them
            // again.
            change.apply(*live, *settings);
        }
        std::string after = kept_document(state, kept, state.port);
        EXPECT_TRUE(same_document(after, fresh_document(state, state.port)));
        // The check works both ways. A change that must show cannot leave the kept document as it
        // was. The clock moved by a whole cycle, or an edit of a preset that is not served, must
        // give identical bytes.
        EXPECT_EQ(after != before, change.changes_document);
    }
}

TEST(KeptMembers, ChangesOneAfterAnotherAndBack) {
    // Unlike the test above, the changes pile up on one state and one KeptMembers, so each poll
    // starts from whatever the earlier changes left kept.
    OverlayHandlerState state = state_with_ticker();
    KeptMembers kept;
    std::string first = kept_document(state, kept, state.port);
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.what);
        {
            auto live = state.live->lock();
            auto settings = state.settings->lock();
            change.apply(*live, *settings);
        }
        EXPECT_TRUE(same_document(kept_document(state, kept, state.port), fresh_document(state, state.port)));
    }
    // Back to the first state: the kept members are written again.
    OverlayHandlerState again = state_with_ticker();
    // `kept` still holds members built from the changed state. A new state equal to the first must
    // give the first document byte for byte, not those members.
    EXPECT_TRUE(same_document(kept_document(again, kept, again.port), first));
}

// One KeptMembers serves two ports in turn, as one thread answering both presets would.
TEST(KeptMembers, ServersOfTwoPresetsOnOneThread) {
    OverlayHandlerState state = state_with_ticker();
    std::uint16_t other;
    {
        auto settings = state.settings->lock();
        other = settings->presets.front().port;
        // Only the other preset loses this element, so polls that alternate between the ports meet
        // different element sets.
        settings->presets.front().elements.erase("notes");
    }
    KeptMembers kept;
    // Three rounds, so each port is polled after the other port's poll has replaced what was kept.
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_TRUE(same_document(kept_document(state, kept, state.port), fresh_document(state, state.port)));
        EXPECT_TRUE(same_document(kept_document(state, kept, other), fresh_document(state, other)));
    }
}

// Last in this file: the names are published for the rest of the process.
TEST(KeptMembers, PlayersAreWrittenAgainOnceTheGameNamesArePublished) {
    OverlayHandlerState state = test::four_v_four_state(4140);
    KeptMembers kept;
    // Written before any names are published.
    std::string before = kept_document(state, kept, state.port);
    ObjectNames names;
    names[{english_language, ObjectKind::unit}] = {{"hpea", "Peasant (from the game)"}};
    // Publishing succeeds once per process. A false return means other names are already in place,
    // and this test could then not see the change.
    if (!set_object_names(names)) GTEST_SKIP() << "names were published by an earlier test";
    // Nothing else has changed, so the kept player entries must be written again for the published
    // unit name to appear.
    std::string after = kept_document(state, kept, state.port);
    EXPECT_TRUE(same_document(after, fresh_document(state, state.port)));
    EXPECT_NE(after.find("Peasant (from the game)"), std::string::npos);
    EXPECT_NE(after, before);
}

}  // namespace
}  // namespace tarvo
