// Frames of the "Edit" window over a temporary store: the fixture opens an
// element's editor and finds, scrolls to and works the window's items.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "settings/database.h"
#include "settings/settings_store.h"
#include "support/file_time.h"
#include "support/gui_input.h"
#include "support/headless_gui.h"
#include "support/temp_dir.h"

namespace tarvo::test {

class EditorFrames : public ::testing::Test {
protected:
    EditorFrames() {
        map_test_keys();
        seed([](AppSettings&) {});
    }

    // A store holding the default settings as `edit` leaves them.
    template <class Edit>
    void seed(Edit edit) {
        AppSettings settings;
        settings.language = Lang::en;
        edit(settings);
        settings_save(settings, db);
        app = make_gui_app(db);
        app.first_run = false;
        gui.frame(app);
    }

    void open(const std::string& id) {
        app.editor_element = id;
        // The window keeps the scroll of the element shown before; the second frame has settled it.
        gui.frame(app);
        gui.frame(app);
    }

    ElementSettings shown(const std::string& id) { return app.app_settings->lock()->presets[0].elements.at(id); }
    ElementSettings stored(const std::string& id) const { return settings_load(db).presets[0].elements.at(id); }
    FileTime store_time() const { return modified_time(db); }

    // The notes of the editor window in the last frame (none when it is not shown).
    std::vector<ItemNote> editor_notes() const {
        std::vector<ItemNote> out;
        bool inside = false;
        for (const ItemNote& note : gui.notes()) {
            if (note.kind == "window") inside = true;
            else if (inside) out.push_back(note);
        }
        return out;
    }
    std::vector<std::string> editor_texts(std::string_view kind) const {
        std::vector<std::string> out;
        for (const ItemNote& note : editor_notes()) {
            if (note.kind == kind) out.push_back(note.text);
        }
        return out;
    }
    std::optional<ItemNote> find_in_editor(std::string_view kind, std::string_view text, std::size_t n = 0) const {
        for (const ItemNote& note : editor_notes()) {
            if (note.kind == kind && note.text == text && n-- == 0) return note;
        }
        return std::nullopt;
    }

    // The item after scrolling the window until it lies wholly inside it.
    ItemNote in_view(std::string_view kind, std::string_view text, std::size_t n = 0) {
        ImGuiIO& io = ImGui::GetIO();
        for (int step = 0; step < 60; ++step) {
            std::optional<ItemNote> item = find_in_editor(kind, text, n);
            std::optional<ItemNote> frame;
            for (const ItemNote& note : gui.notes()) {
                if (note.kind == "window") frame = note;
            }
            if (!item || !frame) break;
            float top = frame->min.y + ImGui::GetFrameHeight() + 4;
            float bottom = frame->max.y - 4;
            if (item->min.y >= top && item->max.y <= bottom) return *item;
            io.MousePos = ImVec2(frame->min.x + 4, (frame->min.y + frame->max.y) / 2);
            io.MouseWheel = item->max.y > bottom ? -1.0f : 1.0f;
            gui.frame(app);
            io.MouseWheel = 0;
            gui.frame(app);
        }
        ADD_FAILURE() << "no " << kind << " " << text << " in view";
        return ItemNote{};
    }
    void click(std::string_view kind, std::string_view text, std::size_t n = 0) {
        ItemNote item = in_view(kind, text, n);
        gui.click_item(app, item);
    }
    void type(std::string_view kind, std::string_view text, const std::string& typed, std::size_t n = 0) {
        ItemNote item = in_view(kind, text, n);
        item.max.x = item.min.x + 100;  // the frame, not the label to its right
        type_into(gui, app, item, typed);
    }
    // Clicks a text field or box and types into it, a frame per step.
    void type_text(std::string_view kind, std::string_view text, const std::string& typed, std::size_t n = 0) {
        ItemNote item = in_view(kind, text, n);
        gui.click_item(app, item);
        ImGui::GetIO().AddInputCharactersUTF8(typed.c_str());
        gui.frame(app);
    }
    // Opens a drop-down and picks the entry showing `entry`.
    void choose(std::string_view face, const std::string& entry, std::size_t n = 0) {
        click("combo", face, n);
        std::optional<ItemNote> item = gui.find(entry, "selectable");
        ASSERT_TRUE(item) << entry;
        gui.click_item(app, *item);
    }

    TempDir home;
    std::string db = home.file("tarvo.db");
    GuiApp app;
    HeadlessGui gui;
};

}  // namespace tarvo::test
