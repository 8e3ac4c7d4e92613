// The blocks of the "Edit" window: the chat options, the lists and the files
// dropped onto the window, the result effects, the Preview row (its tokens,
// its lock order and what the overlay then serves) and the day start.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "editor_fixture.h"
#include "gui/editor_blocks.h"
#include "overlay_http/overlay_supervisor.h"
#include "support/loopback_port.h"

namespace tarvo {
namespace {

using test::EditorFrames;

// Turns the eleven chat settings into strings so that two AppSettings compare as one vector; the
// two enums are cast to int so they print, and any field that a save leaves out shows up as the
// one differing element.
std::vector<std::string> chat_fields(const AppSettings& s) {
    return {std::to_string(s.chat_twitch_on), std::to_string(s.chat_youtube_on), s.chat_channel, s.chat_youtube,
            std::to_string(s.chat_message_ms), std::to_string(s.chat_max_messages),
            std::to_string(static_cast<int>(s.chat_enter)), std::to_string(static_cast<int>(s.chat_exit)),
            std::to_string(s.chat_anim_ms), std::to_string(s.chat_twitch_colors), s.chat_icons};
}

// The seeded settings have Twitch on and YouTube off, so only the Twitch row is drawn at first,
// and the YouTube status stays hidden even though it is set.
TEST_F(EditorFrames, ChatRowsFollowTheirSourceInTheSameFrame) {
    // The status is set before the editor opens, so it is present from the first frame and can
    // only be missing because the YouTube box is off.
    app.live->lock()->youtube_status = "youtube: waiting for a live stream";
    open("chat");
    EXPECT_TRUE(find_in_editor("text", "Twitch channel"));
    EXPECT_FALSE(find_in_editor("text", "YouTube channel"));
    EXPECT_FALSE(find_in_editor("text", "youtube: waiting for a live stream"));

    ItemNote twitch = in_view("checkbox", "Twitch");
    // press_release returns the notes of the release frame, which lets the next check look at the
    // very frame in which the box changed rather than at a later one.
    std::vector<ItemNote> release = test::press_release(gui, app, twitch);
    // The release frame is the one in which the box changed: the row is gone in it already.
    EXPECT_FALSE(std::any_of(release.begin(), release.end(), [](const ItemNote& n) { return n.text == "Twitch channel"; }));
    // Turning YouTube on brings back both its channel row and its status line within the click.
    click("checkbox", "YouTube");
    EXPECT_TRUE(find_in_editor("text", "YouTube channel"));
    EXPECT_TRUE(find_in_editor("text", "youtube: waiting for a live stream"));
    // Each box change has already reached the store, not only memory.
    AppSettings settings = settings_load(db);
    EXPECT_FALSE(settings.chat_twitch_on);
    EXPECT_TRUE(settings.chat_youtube_on);

    app.live->lock()->youtube_status.clear();
    gui.frame(app);
    EXPECT_FALSE(find_in_editor("text", ""));  // an empty status draws no line
}

// Settings changed only in memory must reach the store through the channel field's save; if the
// save wrote just the channel, the loaded and shown vectors would differ in those fields.
TEST_F(EditorFrames, OneKeystrokeInTheChannelSavesAllElevenChatFields) {
    open("chat");
    {
        // Held in memory only: the keystroke's save must carry every one of them.
        auto s = app.app_settings->lock();
        // Each value stays inside the bounds seen in the next test (1999 is under the 2000 ms
        // cap), so clamping cannot account for a difference.
        s->chat_youtube_on = true;
        s->chat_youtube = "@someone";
        s->chat_message_ms = 60000;
        s->chat_max_messages = 5;
        s->chat_enter = ChatAnimation::Scale;
        s->chat_exit = ChatAnimation::SlideUp;
        s->chat_anim_ms = 1999;
        s->chat_twitch_colors = false;
        s->chat_icons = "accent";
    }
    // Two frames draw the editor with the in-memory values before the keystroke.
    gui.frame(app);
    gui.frame(app);
    // The field with an empty label is the channel field, as the check for "x" shows.
    type_text("field", "", "x");
    AppSettings shown_now = *app.app_settings->lock();
    EXPECT_EQ(shown_now.chat_channel, "x");
    EXPECT_EQ(chat_fields(settings_load(db)), chat_fields(shown_now));
}

// Typed values are clamped before the save: 1 ms of lifetime becomes 2000, 99 messages become 40,
// and 9999 ms of animation becomes 2000.
TEST_F(EditorFrames, ChatBoundsAndAnIconStyleOutsideTheThreeShowsEmpty) {
    app.app_settings->lock()->chat_icons = "neon";  // the store reads such a value as "off"
    open("chat");
    // An icon style outside the three choices shows as an empty drop-down face, and the face text
    // is how the later choose() finds it.
    ASSERT_TRUE(find_in_editor("combo", ""));
    type("slider", "message lifetime (ms)", "1");
    type("slider", "max on screen", "99");
    type("slider", "animation (ms)", "9999");  // the chat block's slider comes first
    AppSettings s = settings_load(db);
    EXPECT_EQ(s.chat_anim_ms, 2000u);
    EXPECT_EQ(s.chat_message_ms, 2000u);
    EXPECT_EQ(s.chat_max_messages, 40u);
    EXPECT_EQ(s.chat_icons, "off");  // saved as the store writes it; in memory it stays
    EXPECT_EQ(app.app_settings->lock()->chat_icons, "neon");
    // The entry labelled "coloured" is stored as "color", so the label and the stored value
    // differ.
    choose("", "coloured");
    EXPECT_EQ(settings_load(db).chat_icons, "color");
}

// Each path is appended with its own trailing newline, and a newline is added first when the list
// does not end in one. A path holding "\n" or "\r" is skipped as a whole, while the others in the
// same call still go in. Duplicates are kept. The result is true only when at least one path was
// appended, so an empty or fully skipped call returns false and leaves the list unchanged.
TEST(DroppedPaths, AppendedOneALineAndLineBreaksInsideAPathSkipped) {
    struct Case {
        const char* list;
        std::vector<std::string> paths;
        const char* result;
        bool appended;
    } cases[] = {
        {"/a.png", {"/b.png", "/c.png"}, "/a.png\n/b.png\n/c.png\n", true},
        {"", {"/b.png", "/c.png"}, "/b.png\n/c.png\n", true},
        {"/a.png\n", {"/b.png"}, "/a.png\n/b.png\n", true},
        {"/a.png", {}, "/a.png", false},
        {"/a.png", {"/evil\n/etc/passwd", "/x\r.png"}, "/a.png", false},
        {"", {"/b.png", "/two\nlines", "/c.png"}, "/b.png\n/c.png\n", true},
        {"/a.png", {"/a.png"}, "/a.png\n/a.png\n", true},
    };
    for (const Case& c : cases) {
        std::string list = c.list;
        // Streaming c.list names the failing case in the test output.
        EXPECT_EQ(append_dropped_paths(list, c.paths), c.appended) << c.list;
        EXPECT_EQ(list, c.result) << c.list;
    }
}

TEST_F(EditorFrames, DropsGoToTheOpenImagesOrSoundsListAndNowhereElse) {
    seed([](AppSettings& s) { s.presets[0].elements.at("images").content = "/a.png"; });
    // The paths are set for exactly one frame and then cleared, so no later frame sees the same
    // drop again.
    auto drop = [&](std::vector<std::string> paths) {
        gui.context().dropped_paths = std::move(paths);
        gui.frame(app);
        gui.context().dropped_paths.clear();
    };
    // Neither a drop with no editor open nor a drop on the notes editor may touch the store.
    test::FileTime before = store_time();
    drop({"/x.wav"});  // no editor open
    open("notes");
    drop({"/x.wav"});
    EXPECT_EQ(store_time(), before);
    EXPECT_EQ(stored("notes").content, "");

    open("images");
    drop({"/b.png", "/c.png"});
    // The seeded "/a.png" had no trailing newline, so one is inserted before the dropped paths.
    EXPECT_EQ(stored("images").content, "/a.png\n/b.png\n/c.png\n");
    // The only path holds a line break, so nothing is appended and the content stays as before.
    drop({"/line\nfeed.png"});
    EXPECT_EQ(stored("images").content, "/a.png\n/b.png\n/c.png\n");

    open("sounds");
    drop({"/win.wav"});
    // Choosing Loss sets sound_drop_second, which routes later drops to content_alt instead of
    // content.
    click("radio", "Loss");
    EXPECT_TRUE(app.sound_drop_second);
    drop({"/loss.wav"});
    EXPECT_EQ(stored("sounds").content, "/win.wav\n");
    EXPECT_EQ(stored("sounds").content_alt, "/loss.wav\n");

    // "Win" chosen in the frame of a drop takes that drop.
    ItemNote win = in_view("radio", "Win");
    ImGuiIO& io = ImGui::GetIO();
    // The press frame only holds the button down. The drop frame is also the release frame, so
    // Win's switch and the drop share one frame, and the drop must land after the switch for
    // content to receive it.
    io.MousePos = ImVec2((win.min.x + win.max.x) / 2, (win.min.y + win.max.y) / 2);
    io.MouseDown[0] = true;
    gui.frame(app);
    io.MouseDown[0] = false;
    drop({"/second_win.wav"});
    EXPECT_FALSE(app.sound_drop_second);
    EXPECT_EQ(stored("sounds").content, "/win.wav\n/second_win.wav\n");
    EXPECT_EQ(stored("sounds").content_alt, "/loss.wav\n");
}

TEST_F(EditorFrames, ADropInTheFrameOfCloseIsStillSaved) {
    open("images");
    // Close is pressed in one frame and released in the frame of the drop.
    ItemNote close = in_view("button", "Close");
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((close.min.x + close.max.x) / 2, (close.min.y + close.max.y) / 2);
    io.MouseDown[0] = true;
    gui.frame(app);
    io.MouseDown[0] = false;
    gui.context().dropped_paths = {"/late.png"};
    gui.frame(app);  // Close takes effect on the release, in the frame of the drop
    gui.context().dropped_paths.clear();
    EXPECT_FALSE(app.editor_element);
    // The editor is already closed, yet the late drop is in the store.
    EXPECT_EQ(stored("images").content, "/late.png\n");
}

TEST_F(EditorFrames, TheNotesCountFollowsTheOverlaysLinesAndTheTimingBounds) {
    // Of the four lines, only "gg" and "  well played  " contain text; the empty line and the
    // whitespace-only line are not counted, which gives 2.
    seed([](AppSettings& s) { s.presets[0].elements.at("notes").content = "gg\n\n  well played  \n   "; });
    open("notes");
    EXPECT_TRUE(find_in_editor("text", "2 in rotation"));
    type("slider", "pause between (ms)", "0");
    type("slider", "each shown for (ms)", "99999");
    // The pause may go down to 0, while the display time is capped at 60000 ms.
    EXPECT_EQ(stored("notes").item_gap_ms, 0u);
    EXPECT_EQ(stored("notes").item_ms, 60000u);
    type_text("box", "", "third\n");
    EXPECT_TRUE(find_in_editor("text", "3 in rotation"));
}

// The effect is chosen first, then the caption is typed; both survive, so the caption's save does
// not undo the drop-down's choice.
TEST_F(EditorFrames, ACaptionTypedWhileTheEffectChangesKeepsBoth) {
    open("result_fx");
    EXPECT_EQ(editor_texts("combo").at(0), "blademaster's slash");
    EXPECT_EQ(editor_texts("combo").at(1), "blood");
    // The label "Chinese dragon" is stored as "dragon".
    choose("blademaster's slash", "Chinese dragon");
    type_text("field", "", "GG");
    ElementSettings fx = stored("result_fx");
    EXPECT_EQ(fx.fx_win, "dragon");
    EXPECT_EQ(fx.content, "GG");
    // Only the win caption was typed, so the loss caption stays empty.
    EXPECT_EQ(fx.content_alt, "");

    // "glitter" is not among the listed effects, so the loss drop-down shows an empty face.
    app.app_settings->lock()->presets[0].elements.at("result_fx").fx_loss = "glitter";
    gui.frame(app);
    EXPECT_EQ(editor_texts("combo").at(1), "");
}

// Each Preview press replaces fx_test in LiveState. Its token goes 1, 2, 3 across presses, even
// across different element editors, and won follows the button that was pressed.
TEST_F(EditorFrames, PreviewTokensCountUpWithTheOutcomeAndWriteNoSetting) {
    open("result_fx");
    test::FileTime before = store_time();
    click("button", "Win");
    ASSERT_TRUE(app.live->lock()->fx_test);
    EXPECT_EQ(app.live->lock()->fx_test->token, 1u);
    EXPECT_TRUE(app.live->lock()->fx_test->won);
    click("button", "Loss");
    EXPECT_EQ(app.live->lock()->fx_test->token, 2u);
    EXPECT_FALSE(app.live->lock()->fx_test->won);
    open("sounds");
    click("button", "Win");  // the Preview button, not the drop target's radio
    EXPECT_EQ(app.live->lock()->fx_test->token, 3u);
    EXPECT_TRUE(app.live->lock()->fx_test->won);
    // No Preview press writes to the store.
    EXPECT_EQ(store_time(), before);
}

// One thread holds LiveState while the window presses Win, so the press has to wait. A third
// thread then tries the settings lock; if it gets the lock within two seconds, the waiting press
// is not holding it.
TEST_F(EditorFrames, APreviewWaitingForLiveStateHoldsNoSettingsLock) {
    open("result_fx");
    ItemNote win = in_view("button", "Win");
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        auto live = app.live->lock();
        held.set_value();
        release.get_future().wait();
    });
    // The click starts only once the holder owns LiveState.
    held.get_future().wait();
    std::thread window([&] { gui.click_item(app, win); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the press is waiting for LiveState by now
    std::future<bool> settings_free =
        std::async(std::launch::async, [&] { return app.app_settings->lock()->presets.size() == 1; });
    // The result is recorded before the release, so it reflects the time in which the press was
    // still blocked.
    bool free_while_waiting = settings_free.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // Releasing LiveState lets the holder finish and the press complete, so both joins return.
    release.set_value();
    holder.join();
    window.join();
    EXPECT_TRUE(free_while_waiting);
    EXPECT_TRUE(settings_free.get());
    // The press completed after the release and produced the first token.
    EXPECT_EQ(app.live->lock()->fx_test->token, 1u);
}

TEST_F(EditorFrames, AfterAPreviewTheOverlayDataCarriesItsToken) {
    // The preset is moved to a free loopback port, so the server the supervisor starts can bind to
    // it.
    std::uint16_t port = test::free_loopback_port();
    app.app_settings->lock()->presets[0].port = port;
    {
        OverlaySupervisor supervisor("127.0.0.1", app.live, app.app_settings);
        supervisor.run_pass();
        open("result_fx");
        click("button", "Win");
        httplib::Client client("127.0.0.1", port);
        httplib::Result answer = client.Get("/overlay/data");
        ASSERT_TRUE(answer);
        // The JSON served at /overlay/data carries the Preview's token and outcome, as in the
        // previous test.
        EXPECT_NE(answer->body.find("\"fx_test\":{\"token\":1,\"won\":true"), std::string::npos) << answer->body;
        app.app_settings->lock()->presets.clear();
        // With the presets cleared, one more pass runs before the supervisor is destroyed at the
        // end of the block.
        supervisor.run_pass();
    }
}

TEST_F(EditorFrames, TheDayStartShowsItsHourAndSavesEachChange) {
    open("form");
    std::optional<ItemNote> slider = find_in_editor("slider", "");
    ASSERT_TRUE(slider);
    // The day start slider shows its value as an hour, "6:00" by default.
    EXPECT_EQ(slider->value, "6:00");
    type("slider", "", "99");
    // 99 is clamped to 23, while 0 is accepted as it is.
    EXPECT_EQ(settings_load(db).day_start_hour, 23u);
    type("slider", "", "0");
    EXPECT_EQ(settings_load(db).day_start_hour, 0u);
}

}  // namespace
}  // namespace tarvo
