/*
 * Runs the application's own frame steps in a private toolkit context with no display, while the
 * widgets record item notes into this object's list. Each frame runs the between-frames step, then
 * the font step, then the app update between NewFrame and Render. Searches and clicks work on the
 * last frame's notes, so a test draws a frame, finds an item by text and kind, then clicks its
 * centre. The constructor registers the notes list and the destructor clears it and the glyph
 * demand, so they point at this object only while it lives.
 */
#include "headless_gui.h"

#include "gui/fonts/glyph_demand.h"
#include "settings/settings_keeper.h"

namespace tarvo::test {

// The window record is built from the store's contents as start-up builds it, and a store with no
// language chosen yet marks a first run.
GuiApp make_gui_app(const std::string& db_path, WaitClock& clock, std::chrono::milliseconds busy_timeout) {
    GuiApp app;
    app.live = make_shared_guarded<LiveState>();
    StoreStart store = start_from_store(db_path, clock, busy_timeout);
    app.app_settings = make_shared_guarded<AppSettings>(std::move(store.contents.settings));
    app.db_path = db_path;
    app.tag_text = std::move(store.contents.battle_tag);
    app.history.db_path = db_path;
    app.first_run = !store.contents.language_chosen;
    app.settings_keeper = std::move(store.keeper);
    return app;
}

HeadlessGui::HeadlessGui(FontSearch search)
    : context_imgui_(ImGui::CreateContext()),
      fonts_(std::move(search), [this](const std::string& line) { log_lines.push_back(line); }) {
    ImGui::SetCurrentContext(context_imgui_);  // another window's context may be the current one
    ImGuiIO& io = ImGui::GetIO();
    // With no ini or log file, frames leave nothing on disk, and the fixed 1000x660 display and
    // 1/60 s step make layouts and the toolkit's clock repeatable.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(1000, 660);
    io.DeltaTime = 1.0f / 60.0f;
    // (-1, -1) keeps the mouse off screen until a click moves it.
    io.MousePos = ImVec2(-1, -1);
    set_item_notes(&notes_);
}

HeadlessGui::~HeadlessGui() {
    set_item_notes(nullptr);
    set_glyph_demand(nullptr);
    ImGui::DestroyContext(context_imgui_);
}

const std::vector<ItemNote>& HeadlessGui::frame(GuiApp& app) {
    ImGui::SetCurrentContext(context_imgui_);
    // What the window does after showing the previous frame, before it waits.
    between_frames(app);
    // Glyph demand is set again on every frame, pointing at this window's fonts only while noting
    // is on.
    set_glyph_demand(glyph_noting_ ? &fonts_.demand() : nullptr);
    font_change_ = update_fonts(app, fonts_, *ImGui::GetIO().Fonts, content_scale_);
    // Clearing before NewFrame makes the returned list hold only this frame's items.
    notes_.clear();
    ImGui::NewFrame();
    app_update(app, context_);
    ImGui::Render();
    return notes_;
}

void HeadlessGui::frames_for(GuiApp& app, double seconds) {
    ImGui::SetCurrentContext(context_imgui_);
    // Each frame adds DeltaTime to the toolkit's time, so 0.5 s runs 30 frames.
    const double until = ImGui::GetTime() + seconds;
    while (ImGui::GetTime() < until) frame(app);
}

bool HeadlessGui::click(GuiApp& app, std::string_view text, std::string_view kind) {
    std::optional<ItemNote> item = find(text, kind);
    if (!item) return false;
    click_item(app, *item);
    return true;
}

void HeadlessGui::click_item(GuiApp& app, const ItemNote& item) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2((item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2);
    io.MouseDown[0] = true;
    frame(app);
    io.MouseDown[0] = false;
    frame(app);
    // A window that just appeared (a combo's popup) places its items in the
    // frame after.
    frame(app);
}

std::vector<ItemNote> HeadlessGui::find_all(std::string_view text, std::string_view kind) const {
    std::vector<ItemNote> out;
    for (const ItemNote& note : notes_) {
        // An empty kind matches notes of every kind.
        if (note.text == text && (kind.empty() || note.kind == kind)) out.push_back(note);
    }
    return out;
}

std::optional<ItemNote> HeadlessGui::find(std::string_view text, std::string_view kind) const {
    for (const ItemNote& note : notes_) {
        if (note.text == text && (kind.empty() || note.kind == kind)) return note;
    }
    return std::nullopt;
}

std::vector<std::string> HeadlessGui::texts(std::string_view kind) const {
    std::vector<std::string> out;
    for (const ItemNote& note : notes_) {
        if (kind.empty() || note.kind == kind) out.push_back(note.text);
    }
    return out;
}

}  // namespace tarvo::test
