/*
 * Draws the update feed from a MetaFeed: a banner from the info message, the version row with the
 * update notice and links, then a collapsible changelog. Parts whose data is absent are skipped:
 * without info there is no banner and no links, and without a changelog, or with an empty one, no
 * header.
 */
#include "gui/feed_ui.h"

#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "common/text.h"
#include "gui/translations/translations.h"
#include "gui/web_address.h"
#include "gui/widgets.h"
#include "meta/version.h"

namespace tarvo {

void update_feed_ui(Lang lang, const MetaFeed& feed) {
    if (feed.info) {
        // A message of only white space draws nothing.
        std::string_view banner = trim_white_space(feed.info->message);
        if (!banner.empty()) ui_strong_text(banner, kAccentColor);
    }
    version_row_ui(lang, feed);
    if (feed.changelog && !feed.changelog->entries.empty()) {
        // The "###changelog" id keeps the header and its open state across languages.
        std::string title = std::string(tr(lang, "meta.changelog")) + "###changelog";
        if (ui_collapsing_header(title.c_str())) changelog_list_ui(feed);
    }
}

void version_row_ui(Lang lang, const MetaFeed& feed) {
    WrappingRow row;
    std::string version = fmt::format("{} {}", tr(lang, "meta.version"), BUILD_VERSION);
    row.place(text_width(version));
    ui_weak_text(version);
    // The notice appears only when newer_version gives a version.
    if (std::optional<std::string> newer = newer_version(feed)) {
        std::string notice = fmt::format("{} {}", tr(lang, "meta.update"), *newer);
        row.place(text_width(notice));
        ui_colored_text(notice, kAccentColor);
    }
    if (!feed.info) return;
    int index = 0;
    for (const Link& link : feed.info->links) {
        if (link.url.empty()) continue;
        // The index counts only links drawn, so two links with the same label still get distinct
        // ids.
        ImGui::PushID(index++);
        row.place(text_width(link.label));
        if (!is_web_address(link.url)) {
            ui_text(link.label);
        } else if (ui_link(link.label)) {
            open_web_link(link.url);
        }
        ImGui::PopID();
    }
}

void changelog_list_ui(const MetaFeed& feed) {
    if (!feed.changelog) return;
    for (const ChangelogEntry& entry : feed.changelog->entries) {
        ui_strong_text(fmt::format("{}  ({})", entry.version, entry.date));
        for (const std::string& change : entry.changes) ui_text(fmt::format("   • {}", change));
        ui_space(4);
    }
}

}  // namespace tarvo
