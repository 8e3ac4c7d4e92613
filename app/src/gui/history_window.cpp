/*
 * Draws the match history window. The filter inputs write straight into the HistoryView record and
 * report whether they changed. The grid only reads that record's rows and lineups.
 * history_window_step runs the window each frame while it is open and passes a refresh flag down
 * through history_window_ui. It calls history_page only after ImGui::End, so a reload happens at
 * most once per frame and after the window is finished. A recorded failure or an empty row list
 * takes the grid's place.
 */
#include "gui/history_window.h"

#include <charconv>
#include <string>

#include <imgui.h>

#include "games/civil_time.h"
#include "gui/edit_widgets.h"
#include "gui/history_cells.h"
#include "gui/translations/translations.h"
#include "gui/widgets.h"
#include "gui/window_placement.h"
#include "gui/window_scale.h"

namespace tarvo {

namespace {

constexpr float kPlayerFieldWidth = 160;
constexpr float kDateFieldWidth = 100;
constexpr float kDefaultWidth = 720;
constexpr float kDefaultHeight = 420;
constexpr float kFirstOffset = 60;  // from the main window's top left corner, where the toolkit puts a new window
// Must equal the number of TableNextColumn calls in history_row and the number of entries in the
// headers and widths arrays of history_view.
constexpr int kColumns = 7;

// Puts a label on the same line as the next widget, aligned to the height of a framed input.
void label(const char* text) {
    ImGui::AlignTextToFramePadding();
    ui_text(text);
    ImGui::SameLine();
}

// The game id as the row's ID scope, formatted without allocating.
void push_row_id(int64_t id) {
    // 24 bytes hold any int64_t in decimal: at most 19 digits plus a minus sign. std::to_chars
    // writes no terminator, so PushID takes the end pointer instead.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
    ImGui::PushID(digits, end);
}

void history_row(Lang lang, const HistoryView& view, const GameRow& row) {
    ImGui::TableNextRow();
    // Each row's items live in an ID scope named by the game id; it is popped at the end of this
    // function.
    push_row_id(row.id);
    ImGui::TableNextColumn();
    ui_text(format_unix_time(row.started_at));
    ImGui::TableNextColumn();
    ui_text(history_length_text(lang, row));
    ImGui::TableNextColumn();
    ui_text(row.mode);
    HistorySides sides = history_row_sides_text(lang, view.lineups, row);
    ImGui::TableNextColumn();
    ui_text(side_cell_text(sides.mine));
    ImGui::TableNextColumn();
    ui_text(side_cell_text(sides.others));
    ImGui::TableNextColumn();
    ResultCell result = history_result_cell(lang, row);
    ui_colored_text(result.text, result.color);
    ImGui::TableNextColumn();
    ui_text(history_where_text(lang, row));
    ImGui::PopID();
}

}  // namespace

bool history_filters_ui(Lang lang, HistoryView& view) {
    const char* date_hint = tr(lang, "history.date_hint");
    bool changed = false;
    label(tr(lang, "history.player"));
    // `|=` rather than `||`, so the later fields are still drawn after an earlier one reports a
    // change.
    changed |= ui_input_text_with_hint("##player", tr(lang, "history.player_hint"), view.player_text,
                                       kPlayerFieldWidth);
    ImGui::SameLine();
    label(tr(lang, "history.from"));
    changed |= ui_input_text_with_hint("##from", date_hint, view.from_text, kDateFieldWidth);
    ImGui::SameLine();
    label(tr(lang, "history.to"));
    changed |= ui_input_text_with_hint("##to", date_hint, view.to_text, kDateFieldWidth);
    return changed;
}

bool history_platform_filter_ui(Lang lang, HistoryView& view) {
    bool changed = false;
    label(tr(lang, "history.platform"));
    // Picking a radio writes its realm into the filter and flags a reload.
    auto realm_radio = [&](const std::string& radio_label, uint8_t realm) {
        if (!ui_radio(radio_label.c_str(), view.filter.realm == realm)) return;
        view.filter.realm = realm;
        changed = true;
    };
    realm_radio(tr_label(lang, "history.all", "realm_all"), kRealmFilterAny);
    ImGui::SameLine();
    realm_radio("W3Champions##realm_w3c", 2);
    ImGui::SameLine();
    realm_radio(tr_label(lang, "history.bnet", "realm_bnet"), 1);
    ui_hover_text(tr(lang, "history.bnet_tip"));
    ImGui::SameLine();
    // Clear empties the three filter texts and resets the realm to any, then flags a reload like
    // any other filter change.
    if (ui_button(tr_label(lang, "history.clear", "clear").c_str())) {
        view.player_text.clear();
        view.from_text.clear();
        view.to_text.clear();
        view.filter.realm = kRealmFilterAny;
        changed = true;
    }
    return changed;
}

void history_view(Lang lang, const HistoryView& view) {
    if (!ImGui::BeginTable("history_rows", kColumns)) return;
    // Short cells fit their text; the two sides share what is left.
    const ImGuiTableColumnFlags fit = ImGuiTableColumnFlags_WidthFixed;
    const ImGuiTableColumnFlags share = ImGuiTableColumnFlags_WidthStretch;
    const char* headers[kColumns] = {tr(lang, "history.date"),  tr(lang, "history.duration"), tr(lang, "history.mode"),
                                     tr(lang, "ov.your_team"),  tr(lang, "ov.opponents"),     tr(lang, "history.result"),
                                     tr(lang, "history.where")};
    const ImGuiTableColumnFlags widths[kColumns] = {fit, fit, fit, share, share, fit, fit};
    // The columns are set up first; the header row is then drawn by hand as an ordinary row, so
    // its cells can use strong text.
    for (int column = 0; column < kColumns; ++column) ImGui::TableSetupColumn(headers[column], widths[column]);
    ImGui::TableNextRow();
    for (const char* header : headers) {
        ImGui::TableNextColumn();
        ui_strong_text(header);
    }
    // Up to 500 rows of seven cells: only those in sight are laid out.
    ImGuiListClipper clipper;
    // The clipper is given the full row count and yields only the visible index range. history_row
    // runs for those indexes alone, so the cost follows the window height rather than the row
    // count.
    clipper.Begin(static_cast<int>(view.rows.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) history_row(lang, view, view.rows[i]);
    }
    ImGui::EndTable();
}

void history_window_ui(Lang lang, bool& history_refresh, GuiApp& app) {
    HistoryView& view = app.history;
    // Each filter group reports its own change; the flag only asks for a reload, which
    // history_window_step runs after the window ends.
    history_refresh |= history_filters_ui(lang, view);
    history_refresh |= history_platform_filter_ui(lang, view);
    ImGui::Separator();
    // A store that cannot be read is not an empty history.
    if (!view.failure.empty()) {
        ui_weak_text("cannot read the match history: " + view.failure);
        return;
    }
    if (view.rows.empty()) {
        ui_text(tr(lang, "history.empty"));
        return;
    }
    history_view(lang, view);
}

void history_window_step(GuiApp& app) {
    if (!app.history_open) return;
    Lang lang = current_language(app);
    bool history_refresh = false;
    // The title is translated; the ID after "###" keeps the window one window.
    std::string title = std::string(tr(lang, "history.open")) + "###history";
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Sets the default size and a position offset from the main viewport's work area, both in
    // points. It runs before the window begins, as settings for the next window must.
    keep_next_window_inside(title.c_str(),
                            ImVec2(viewport->WorkPos.x + points(kFirstOffset), viewport->WorkPos.y + points(kFirstOffset)),
                            points(ImVec2(kDefaultWidth, kDefaultHeight)));
    if (ui_begin_window(title.c_str(), &app.history_open)) history_window_ui(lang, history_refresh, app);
    // End is paired with the begin call whether or not the body was drawn.
    ImGui::End();
    // The reload comes after End, so this frame shows the rows loaded before the filters changed
    // and the new page appears next frame.
    if (history_refresh) history_page(app.history);
}

}  // namespace tarvo
