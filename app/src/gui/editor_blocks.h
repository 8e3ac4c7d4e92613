// The element-specific blocks of the "Edit" window, drawn by
// element_editor_ui above the common rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/editor_ui.h"

namespace tarvo {

// "chat": the application-wide chat options, saved together.
void chat_block_ui(EditorFrame& editor);

// "notes" (`images` false) and "images": the list, its count and timing.
void content_list_block_ui(EditorFrame& editor, bool images);
// "dropped files go to": the Win and Loss radios on `to_loss`.
bool sound_drop_target_ui(Lang lang, bool& changed, bool& to_loss);
// "sounds": the drop target, the two lists, the volume and the Preview row.
void sounds_block_ui(EditorFrame& editor);
// Appends dropped paths to a list text, one per line; a path holding a line
// feed or carriage return is skipped. True when one was appended.
bool append_dropped_paths(std::string& list, const std::vector<std::string>& paths);
// The number of items of a list text, as the overlay reads them.
std::size_t content_item_count(const std::string& list);

// "result_fx": the two effects, their duration, the captions, the Preview row.
void result_fx_block_ui(EditorFrame& editor);
// Preview: "Win" and "Loss" ask the overlay for an effect at once.
void result_fx_rows_ui(Lang lang, SharedLiveState& live);
// The day-start slider on `hour`; saves a change by itself. True on a change.
bool day_start_row_ui(Lang lang, std::uint32_t& hour, Shared<AppSettings>& settings, SettingsKeeper& store);
// "form": the hour at which the daily record's day starts, saved on a change.
void form_block_ui(EditorFrame& editor);

}  // namespace tarvo
