/*
 * Drives headless frames with mouse and keyboard state written straight into the toolkit's IO
 * record. Each helper sets a button, key or position, runs frames so the widgets see the change,
 * then resets it. Items are hit at the centre of their noted rectangles. GetIO is read before any
 * frame sets the context, so the HeadlessGui's context must already be current.
 */
#include "support/gui_input.h"

namespace tarvo::test {

namespace {

ImVec2 centre(const ItemNote& item) { return ImVec2((item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2); }

}  // namespace

std::vector<ItemNote> notes_of_kind(const HeadlessGui& gui, std::string_view kind) {
    std::vector<ItemNote> out;
    for (const ItemNote& note : gui.notes()) {
        if (note.kind == kind) out.push_back(note);
    }
    return out;
}

void map_test_keys() {
    ImGuiIO& io = ImGui::GetIO();
    // Slots 1, 2 and 3 are just distinct indices into KeysDown; press_key finds them again through
    // KeyMap, so it needs this mapping first.
    io.KeyMap[ImGuiKey_Enter] = 1;
    io.KeyMap[ImGuiKey_Backspace] = 2;
    io.KeyMap[ImGuiKey_A] = 3;
}

std::vector<ItemNote> press_release(HeadlessGui& gui, GuiApp& app, const ItemNote& item) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = centre(item);
    io.MouseDown[0] = true;
    gui.frame(app);
    io.MouseDown[0] = false;
    return gui.frame(app);
}

void press_key(HeadlessGui& gui, GuiApp& app, ImGuiKey key, bool ctrl) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeysDown[io.KeyMap[key]] = true;
    gui.frame(app);
    io.KeysDown[io.KeyMap[key]] = false;
    gui.frame(app);
    io.KeyCtrl = false;
}

void type_into(HeadlessGui& gui, GuiApp& app, const ItemNote& item, const std::string& text) {
    ImGuiIO& io = ImGui::GetIO();
    // Holding Ctrl during the click turns a drag or slider into a text field, so the typed
    // characters replace its value and Enter commits it.
    io.KeyCtrl = true;
    gui.click_item(app, item);
    io.KeyCtrl = false;
    io.AddInputCharactersUTF8(text.c_str());
    gui.frame(app);
    press_key(gui, app, ImGuiKey_Enter);
}

void drag_by(HeadlessGui& gui, GuiApp& app, const ItemNote& item, float dx) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = centre(item);
    io.MouseDown[0] = true;
    gui.frame(app);
    // Four frames move the pointer by a quarter of dx each; dx 40 puts it at offsets 10, 20, 30
    // and 40 from the centre.
    for (int step = 1; step <= 4; ++step) {
        io.MousePos.x = centre(item).x + dx * static_cast<float>(step) / 4;
        gui.frame(app);
    }
    io.MouseDown[0] = false;
    gui.frame(app);
}

ItemNote close_button_of(const ItemNote& window) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ItemNote close = window;
    // The button is taken as a square of font_size plus twice the frame padding at the title bar's
    // right end, inset by one padding.
    close.min = ImVec2(window.max.x - window.font_size - 2 * style.FramePadding.x, window.min.y);
    close.max = ImVec2(window.max.x - style.FramePadding.x, window.min.y + window.font_size + 2 * style.FramePadding.y);
    return close;
}

}  // namespace tarvo::test
