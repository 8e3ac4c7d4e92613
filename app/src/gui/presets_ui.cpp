/*
 * Draws two rows of the main panel with Dear ImGui each frame. presets_row_ui shows a label, a
 * combo box filled by preset_combo_items_ui, a name field for the selected preset, a copy button
 * and, for any preset but the first, a delete menu whose body is preset_delete_confirm_ui. Only
 * renaming, copying and deleting count as stored changes: picking a preset in the combo only moves
 * `selected`, and that return value is ignored. overlay_url_row_ui places the address texts and
 * the history button in a WrappingRow, so they move to the next line when the window is narrow.
 */
#include "gui/presets_ui.h"

#include <fmt/format.h>
#include <imgui.h>

#include "gui/edit_widgets.h"
#include "gui/translations/translations.h"
#include "gui/widgets.h"
#include "gui/window_scale.h"
#include "settings/element_settings.h"

namespace tarvo {

namespace {

constexpr float kComboWidth = 180.0f;
constexpr float kNameWidth = 180.0f;
// The same id string is used by OpenPopup and BeginPopup, so both calls must stay in the same
// ImGui id scope.
constexpr const char* kDeletePopup = "preset_delete";

// The menu button "delete…" and its menu, opened below it.
bool delete_menu_ui(Lang lang, std::vector<Preset>& presets, std::size_t& selected) {
    if (ui_button(tr_label(lang, "preset.delete", "preset_delete").c_str())) ImGui::OpenPopup(kDeletePopup);
    // The delete button is still the last item here, so the popup opens at its bottom-left corner;
    // this runs every frame because the position applies only to the next window begun.
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y));
    // While the popup is closed BeginPopup returns false, and EndPopup must then not be called.
    if (!ImGui::BeginPopup(kDeletePopup)) return false;
    bool removed = preset_delete_confirm_ui(lang, presets, selected);
    ImGui::EndPopup();
    return removed;
}

}  // namespace

bool presets_row_ui(Lang lang, AppSettings& settings, std::size_t& selected) {
    std::vector<Preset>& presets = settings.presets;
    bool changed = false;

    ImGui::AlignTextToFramePadding();
    ui_text(tr(lang, "preset.label"));
    ui_hover_text(tr(lang, "preset.hint"));

    ImGui::SameLine();
    ImGui::SetNextItemWidth(points(kComboWidth));
    // presets[selected] needs selected < presets.size(); the combo's preview is the selected
    // preset's name.
    if (ui_begin_combo_face("##preset", presets[selected].name)) {
        preset_combo_items_ui(presets, selected);
        ImGui::EndCombo();
    }

    // One field per preset, so that a field's typing never moves to another.
    ImGui::SameLine();
    ImGui::SetNextItemWidth(points(kNameWidth));
    // Example: with selected 2 the field's id is scoped under 2, so switching to preset 0 gives a
    // field with a different id and no carried-over edit state.
    ImGui::PushID(static_cast<int>(selected));
    changed |= ui_text_field("##preset_name", presets[selected].name);
    ImGui::PopID();

    ImGui::SameLine();
    if (ui_button(tr_label(lang, "preset.new", "preset_new").c_str())) {
        // Example: with three presets the new name is the "preset.default" text followed by " 4".
        std::string name = fmt::format("{} {}", tr(lang, "preset.default"), presets.size() + 1);
        // preset_add_copy receives the current selection, and the index it returns becomes the new
        // selection.
        selected = preset_add_copy(presets, selected, std::move(name));
        changed = true;
    }
    ui_hover_text(tr(lang, "preset.new_tip"));

    // The first preset gets no delete button, and preset_delete_confirm_ui refuses index 0 as
    // well.
    if (selected != 0) {
        ImGui::SameLine();
        changed |= delete_menu_ui(lang, presets, selected);
    }
    return changed;
}

bool preset_combo_items_ui(const std::vector<Preset>& presets, std::size_t& selected) {
    bool changed = false;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        // Per-index ids keep entries apart even when two presets share a name and a port.
        ImGui::PushID(static_cast<int>(i));
        // Example: a preset "Main" on port 8080 is listed as "Main  :8080".
        std::string entry = fmt::format("{}  :{}", presets[i].name, presets[i].port);
        // The toolkit reports a click on the current entry too.
        if (ui_selectable_text(entry, i == selected) && i != selected) {
            selected = i;
            changed = true;
        }
        ImGui::PopID();
    }
    return changed;
}

bool preset_delete_confirm_ui(Lang lang, std::vector<Preset>& presets, std::size_t& selected) {
    if (!ui_button(tr_label(lang, "preset.delete_confirm", "preset_delete_confirm").c_str())) return false;
    // The popup closes on the confirming click even when the guard below removes nothing.
    ImGui::CloseCurrentPopup();
    // Rejects the first preset and any out-of-range index, so erase always gets a valid iterator.
    if (selected == 0 || selected >= presets.size()) return false;
    presets.erase(presets.begin() + static_cast<std::ptrdiff_t>(selected));
    // Since the erased index was above 0, at least one preset remains, so index 0 stays valid.
    selected = 0;
    return true;
}

// The host is always loopback; only the port changes the address.
std::string overlay_address(std::uint16_t port) { return fmt::format("http://{}:{}/overlay", "127.0.0.1", port); }

void overlay_url_row_ui(std::uint16_t port, Lang lang, GuiApp& app) {
    // At the window's minimum width the row does not fit on one line: what
    // does not fit moves to the next one.
    WrappingRow row;
    // Each text reserves its measured width in the row before it is drawn, so the row can decide
    // whether it starts a new line.
    auto text_item = [&row](std::string_view text, ImU32 color) {
        row.place(text_width(text));
        ImGui::AlignTextToFramePadding();
        ui_colored_text(text, color);
    };
    const ImU32 plain = ImGui::GetColorU32(ImGuiCol_Text);
    text_item("Overlay URL:", plain);
    text_item(overlay_address(port), kAccentColor);
    text_item("(point an OBS Browser Source here)", plain);
    std::string history_label = tr_label(lang, "history.open", "history_open");
    // The button is measured with its frame padding, because it is wider than its label text.
    row.place(button_width(history_label));
    if (ui_button(history_label.c_str())) {
        // The flag and the loading of the history rows happen on the same click.
        app.history_open = true;
        history_page(app.history);
    }
}

}  // namespace tarvo
