// Frames of the window without a display: a toolkit context with a built
// atlas, the window's own frame steps and the widgets' item notes, with clicks
// made by moving the mouse onto a noted item.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "gui/app_update.h"
#include "gui/gui_app.h"
#include "gui/widgets.h"
#include "gui/fonts/window_fonts.h"
#include "platform/wait_clock.h"
#include "settings/database.h"

namespace tarvo::test {

// A window record over the store at `db_path`, as start-up builds it, with
// fresh shared records and no threads; its store keeper retries on `clock`.
// The start's read waits `busy_timeout` for a lock held elsewhere.
GuiApp make_gui_app(const std::string& db_path, WaitClock& clock = system_wait_clock(),
                    std::chrono::milliseconds busy_timeout = kBusyTimeout);

class HeadlessGui {
public:
    // `search` is where the font step looks (none: no system fonts at all);
    // its "gui: " lines are collected in `log_lines`. The widgets note the
    // characters they draw for this window's fonts.
    explicit HeadlessGui(FontSearch search = {});
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;
    ~HeadlessGui();

    // One frame: the window's step between frames, the font step, then the
    // frame inside the toolkit's frame.
    // Returns the frame's item notes. Each frame is 1/60 s of the toolkit's clock.
    const std::vector<ItemNote>& frame(GuiApp& app);
    // Frames until the toolkit's clock has moved on by `seconds`.
    void frames_for(GuiApp& app, double seconds);

    // The display's content scale that the font step is given (1 unless set).
    void set_content_scale(float scale) { content_scale_ = scale; }
    // Whether the widgets note the characters they draw (on unless set).
    void set_glyph_noting(bool on) { glyph_noting_ = on; }

    // Presses and releases the left button over the centre of the last
    // frame's first item with this text (and kind, unless empty), a frame
    // each, then draws one more frame; false when no item has it.
    bool click(GuiApp& app, std::string_view text, std::string_view kind = {});

    // The first item of the last frame with this text (and kind), if any.
    std::optional<ItemNote> find(std::string_view text, std::string_view kind = {}) const;
    // Every item of the last frame with this text (and kind), in drawing order.
    std::vector<ItemNote> find_all(std::string_view text, std::string_view kind = {}) const;
    // Clicks a noted item, as `click` does.
    void click_item(GuiApp& app, const ItemNote& item);
    std::vector<std::string> texts(std::string_view kind) const;
    const std::vector<ItemNote>& notes() const { return notes_; }

    WindowFonts& fonts() { return fonts_; }
    bool last_frame_rebuilt_fonts() const { return font_change_ == FontChange::build; }
    // What the last frame's font step did: built the atlas, added glyphs, or nothing.
    FontChange last_font_change() const { return font_change_; }
    FrameContext& context() { return context_; }
    std::vector<std::string> log_lines;

private:
    ImGuiContext* context_imgui_;
    WindowFonts fonts_;
    FrameContext context_;
    std::vector<ItemNote> notes_;
    FontChange font_change_ = FontChange::none;
    float content_scale_ = 1.0f;
    bool glyph_noting_ = true;
};

}  // namespace tarvo::test
