// The body of the "Edit" window for one element: its description, the block
// of rows only that element has, the rows every element has and the footer.
// The common rows edit the frame's working copy; the blocks read and save
// their own fields under the settings lock, never while LiveState is held.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/translations/lang.h"
#include "settings/app_settings.h"
#include "settings/settings_keeper.h"
#include "state/live_state.h"

namespace tarvo {

struct EditorFrame {
    Lang lang;
    const std::string& element_id;
    SharedLiveState& live;
    Shared<AppSettings>& settings;
    SettingsKeeper& store;  // saves the edits of `settings`
    std::optional<std::string>& editor_element;  // "Close" clears it
    std::size_t selected_preset;
    bool& sound_drop_second;                        // dropped sound files go to the loss list
    const std::vector<std::string>& dropped_paths;  // files dropped on the window in this frame
    bool& changed;                                  // the working copy changed
    bool& reset;                                    // "Reset to defaults" was pressed
    ElementSettings& working;
};

void element_editor_ui(EditorFrame& editor);

// Rows 1 to 16 of every element, on the working copy. True when one changed.
bool common_rows_ui(Lang lang, ElementSettings& element);
// The visible-for and hidden-for sliders, inert unless `enabled`.
bool cycle_timing_rows_ui(bool enabled, std::uint32_t& show_ms, std::uint32_t& interval_ms, Lang lang);
// "Reset to defaults" and "Close".
void editor_footer_ui(EditorFrame& editor);

// The block protocol: clones the element under the settings lock, draws
// `rows` on the clone with no lock held and, when they report a change,
// stores the clone and saves under the lock.
void element_block(EditorFrame& editor, const std::function<bool(ElementSettings&)>& rows);

}  // namespace tarvo
