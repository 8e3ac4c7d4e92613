// One frame of the window, drawn anew from the window record and the two
// shared records. The toolkit rebuilds fonts only between frames, so a frame
// is two calls: `update_fonts` before the toolkit's new frame, `app_update`
// inside it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <imgui.h>

#include "gui/gui_app.h"
#include "gui/fonts/window_fonts.h"

namespace tarvo {

// Without input the window is drawn again after this delay, so that live data
// reaches it four times a second.
inline constexpr std::chrono::milliseconds kRepaintDelay{250};

struct FrameContext {
    std::vector<std::string> dropped_paths;  // files dropped on the window since the last frame, as UTF-8
    std::chrono::milliseconds repaint_after = kRepaintDelay;  // the frame's request for the next one
};

// The font step: when the interface language differs from the one whose
// fonts were installed (always on the first frame), installs the language's
// fonts and records the language, whatever the outcome; takes the window's
// content scale; then lets the atlas build or take the glyphs that waiting
// characters need (window_fonts.h), and after a build sets the style to the
// scale. Says what changed, for the texture.
FontChange update_fonts(GuiApp& app, WindowFonts& fonts, ImFontAtlas& atlas, float content_scale);

// Fits the window's state to the settings record, copies the battle tag into
// LiveState, draws the central panel (the language picker on the first run,
// else the main panel) and the history window while it is open, and asks for
// the next frame.
void app_update(GuiApp& app, FrameContext& frame);

// Between two frames, once the last one is shown: the retry of a store read
// or save that is due (keep_store_step). It runs in the time the window waits
// anyway, so that a store held elsewhere never lengthens the gap between two
// frames; the caller shortens its wait by the time it took.
void between_frames(GuiApp& app);

}  // namespace tarvo
