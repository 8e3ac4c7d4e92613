// The "Edit" window of the frame: shown while an element's editor is open and
// the selected preset holds that element; the body edits a working copy that
// is merged into the stored record after the window.
#pragma once

#include "gui/app_update.h"
#include "gui/gui_app.h"

namespace tarvo {

void editor_window_ui(GuiApp& app, const FrameContext& frame, Lang lang);

// The record to store after the window: `stored` (as the blocks left it in
// this frame) with the fields of the common rows taken from `working`; after
// "Reset to defaults", `working` (the default record) with `stored`'s
// `visible`, `x` and `y`.
ElementSettings merge_common_rows(const ElementSettings& stored, const ElementSettings& working, bool reset);

}  // namespace tarvo
