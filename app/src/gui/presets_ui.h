// The two rows under the main panel's title: the presets row (choose, rename,
// copy and delete presets) and the overlay URL row (the selected preset's
// overlay address and the match history button).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/gui_app.h"
#include "gui/translations/lang.h"
#include "settings/app_settings.h"

namespace tarvo {

// The presets row, drawn while the caller holds the AppSettings lock.
// `selected` must be a valid index and stays one. True when something stored
// changed (a name or the list); choosing a preset only moves `selected`.
bool presets_row_ui(Lang lang, AppSettings& settings, std::size_t& selected);

// The combo box's entries "{name}  :{port}"; true when another one was chosen.
bool preset_combo_items_ui(const std::vector<Preset>& presets, std::size_t& selected);

// The delete menu's body: one confirming button that removes the selected
// preset (never the first) and selects the first. True when it removed one.
bool preset_delete_confirm_ui(Lang lang, std::vector<Preset>& presets, std::size_t& selected);

// "http://127.0.0.1:{port}/overlay".
std::string overlay_address(std::uint16_t port);

// The overlay URL row; its history button opens the history window with its
// rows loaded.
void overlay_url_row_ui(std::uint16_t port, Lang lang, GuiApp& app);

}  // namespace tarvo
