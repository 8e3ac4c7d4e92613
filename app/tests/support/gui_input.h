// Input beyond clicks for headless frames: a press and release whose second
// frame is kept (what the click changed in its own frame), keys, typing into
// a drag or slider (Ctrl+click turns it into a text box), and a drag of the
// mouse.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "support/headless_gui.h"

namespace tarvo::test {

// The last frame's notes of one kind, in drawing order.
std::vector<ItemNote> notes_of_kind(const HeadlessGui& gui, std::string_view kind);

// Maps the keys below to key slots of the toolkit; call once per context.
void map_test_keys();

// Press on the item in one frame, release in the next; returns the notes of
// the release frame, in which the click takes effect.
std::vector<ItemNote> press_release(HeadlessGui& gui, GuiApp& app, const ItemNote& item);

// Presses and releases a key (with Ctrl when asked), a frame each.
void press_key(HeadlessGui& gui, GuiApp& app, ImGuiKey key, bool ctrl = false);

// Ctrl+clicks a drag or slider, types `text` over its selected value in one
// frame and presses Enter.
void type_into(HeadlessGui& gui, GuiApp& app, const ItemNote& item, const std::string& text);

// Presses in the item's centre, moves the mouse by `dx` points and releases.
void drag_by(HeadlessGui& gui, GuiApp& app, const ItemNote& item, float dx);

// The close button at the right end of a noted window's title bar.
ItemNote close_button_of(const ItemNote& window);

}  // namespace tarvo::test
