// The blocks of the user's own lists: "notes", "images" and "sounds", with
// the paths of files dropped onto the window appended to a list.
#include <fmt/format.h>
#include <imgui.h>

#include "gui/edit_widgets.h"
#include "gui/editor_blocks.h"
#include "gui/editor_widgets.h"
#include "gui/translations/translations.h"
#include "gui/widgets.h"
#include "overlay_http/element_entries.h"

namespace tarvo {

namespace {

std::string label(Lang lang, const char* key, const char* id) { return fmt::format("{}##{}", tr(lang, key), id); }

// The count label: every "{n}" of the text replaced by the count.
std::string item_count_text(Lang lang, std::size_t count) {
    std::string text = tr(lang, "edit.item_count");
    const std::string number = std::to_string(count);
    for (std::size_t at = text.find("{n}"); at != std::string::npos; at = text.find("{n}", at + number.size())) {
        text.replace(at, 3, number);
    }
    return text;
}

bool win_loss_radio(Lang lang, const char* key, const char* id, bool& to_loss, bool value) {
    if (!ui_radio(label(lang, key, id).c_str(), to_loss == value) || to_loss == value) return false;
    to_loss = value;
    return true;
}

}  // namespace

bool append_dropped_paths(std::string& list, const std::vector<std::string>& paths) {
    bool appended = false;
    for (const std::string& path : paths) {
        // One line per path: a line break inside one would list files the user never chose.
        if (path.find_first_of("\r\n") != std::string::npos) continue;
        if (!list.empty() && list.back() != '\n') list += '\n';
        list += path;
        appended = true;
    }
    if (appended) list += '\n';
    return appended;
}

std::size_t content_item_count(const std::string& list) { return content_lines(list).size(); }

void content_list_block_ui(EditorFrame& editor, bool images) {
    const Lang lang = editor.lang;
    element_block(editor, [&](ElementSettings& element) {
        bool changed = images && append_dropped_paths(element.content, editor.dropped_paths);
        ui_text(tr(lang, images ? "edit.content_images" : "edit.content_text"));
        changed |= ui_text_box("##content", element.content, 6);
        if (images) ui_weak_text(tr(lang, "edit.drop_hint"));
        ui_weak_text(item_count_text(lang, content_item_count(element.content)));
        changed |= ui_slider_u32(label(lang, "edit.item_ms", "item_ms").c_str(), element.item_ms, 500, 60000);
        changed |= ui_slider_u32(label(lang, "edit.item_gap_ms", "item_gap_ms").c_str(), element.item_gap_ms, 0, 60000);
        return changed;
    });
}

// A radio button's width: its circle, the space after it and its label.
float radio_width(std::string_view text) {
    return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + text_width(text);
}

bool sound_drop_target_ui(Lang lang, bool& changed, bool& to_loss) {
    // One row while it fits the window, else the buttons go to the next line.
    WrappingRow row;
    row.place(text_width(tr(lang, "edit.drop_into")));
    ImGui::AlignTextToFramePadding();
    ui_text(tr(lang, "edit.drop_into"));
    row.place(radio_width(tr(lang, "res.win")));
    changed |= win_loss_radio(lang, "res.win", "drop_win", to_loss, false);
    row.place(radio_width(tr(lang, "res.loss")));
    changed |= win_loss_radio(lang, "res.loss", "drop_loss", to_loss, true);
    return changed;
}

void sounds_block_ui(EditorFrame& editor) {
    const Lang lang = editor.lang;
    element_block(editor, [&](ElementSettings& element) {
        bool changed = false;
        // The choice made in this frame decides where this frame's drop goes.
        sound_drop_target_ui(lang, changed, editor.sound_drop_second);
        std::string& list = editor.sound_drop_second ? element.content_alt : element.content;
        changed |= append_dropped_paths(list, editor.dropped_paths);
        ui_text(tr(lang, "edit.sounds_win"));
        changed |= ui_text_box("##sounds_win", element.content, 3);
        ui_text(tr(lang, "edit.sounds_loss"));
        changed |= ui_text_box("##sounds_loss", element.content_alt, 3);
        changed |= ui_slider_float(label(lang, "edit.volume", "volume").c_str(), element.volume, 0.0f, 1.0f, "%.2f");
        result_fx_rows_ui(lang, editor.live);
        return changed;
    });
}

}  // namespace tarvo
