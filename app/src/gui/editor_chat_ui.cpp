// The chat block: the eleven chat options of AppSettings, copied, edited and
// written back together with one save.
#include <array>
#include <cstdint>

#include <fmt/format.h>
#include <imgui.h>

#include "gui/edit_widgets.h"
#include "gui/editor_blocks.h"
#include "gui/translations/translations.h"
#include "gui/widgets.h"
#include "settings/settings_keeper.h"

namespace tarvo {

namespace {

// The chat settings as one value: copy_options fills it from AppSettings, the widgets edit it, and
// store_options writes every field back, so a save always carries all eleven together.
struct ChatOptions {
    bool twitch_on;
    bool youtube_on;
    std::string channel;
    std::string youtube;
    std::uint32_t message_ms;
    std::uint32_t max_messages;
    ChatAnimation enter;
    ChatAnimation exit;
    std::uint32_t anim_ms;
    bool twitch_colors;
    std::string icons;
};

ChatOptions copy_options(const AppSettings& s) {
    // Aggregate initialisation follows declaration order, so each value must sit at the position
    // of its ChatOptions field; reordering either list swaps options of the same type without any
    // error.
    return {s.chat_twitch_on, s.chat_youtube_on,   s.chat_channel, s.chat_youtube, s.chat_message_ms, s.chat_max_messages,
            s.chat_enter,     s.chat_exit,         s.chat_anim_ms, s.chat_twitch_colors, s.chat_icons};
}

// Takes the options by value so the three strings can be moved into the settings instead of copied
// again.
void store_options(AppSettings& s, ChatOptions o) {
    s.chat_twitch_on = o.twitch_on;
    s.chat_youtube_on = o.youtube_on;
    s.chat_channel = std::move(o.channel);
    s.chat_youtube = std::move(o.youtube);
    s.chat_message_ms = o.message_ms;
    s.chat_max_messages = o.max_messages;
    s.chat_enter = o.enter;
    s.chat_exit = o.exit;
    s.chat_anim_ms = o.anim_ms;
    s.chat_twitch_colors = o.twitch_colors;
    s.chat_icons = std::move(o.icons);
}

// The stored values of the icons option; each also forms a translation key, e.g. "color" gives
// "chat.icons_color".
constexpr std::array<const char*, 3> kIconStyles = {"off", "color", "accent"};

// Translated visible text plus a hidden "##" id, so the widget keeps the same id in every
// language.
std::string label(Lang lang, const char* key, const char* id) { return fmt::format("{}##{}", tr(lang, key), id); }

// The caption is drawn as separate text and the field gets an id-only label, so the field can fill
// the rest of the row (width -FLT_MIN).
bool channel_row(Lang lang, const char* key, const char* id, std::string& text) {
    ImGui::AlignTextToFramePadding();
    ui_text(tr(lang, key));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-FLT_MIN);
    return ui_text_field(fmt::format("##{}", id).c_str(), text);
}

// Each checkbox result is ored into `changed` instead of overwriting it, so a change made earlier
// in the frame is kept; the return value is that accumulated flag.
bool chat_sources_row_ui(Lang lang, bool& changed, bool& twitch_on, bool& youtube_on) {
    ImGui::AlignTextToFramePadding();
    ui_text(tr(lang, "chat.platform"));
    ImGui::SameLine();
    changed |= ui_checkbox("Twitch##chat_twitch_on", &twitch_on);
    ImGui::SameLine();
    changed |= ui_checkbox("YouTube##chat_youtube_on", &youtube_on);
    return changed;
}

bool twitch_channel_row_ui(Lang lang, bool& changed, std::string& channel) {
    changed |= channel_row(lang, "chat.channel", "chat_channel", channel);
    ui_weak_text(tr(lang, "chat.channel_hint"));
    return changed;
}

bool youtube_channel_row_ui(Lang lang, bool& changed, std::string& youtube) {
    changed |= channel_row(lang, "chat.youtube", "chat_youtube", youtube);
    ui_weak_text(tr(lang, "chat.youtube_hint"));
    return changed;
}

void chat_anim_combo_ui(bool& changed, ChatAnimation& value, Lang lang) {
    // Items 0 to 6 in numeric order, each under its own pushed id so entries with equal translated
    // text stay distinct; picking the entry already selected is not a change.
    for (std::uint8_t item = 0; item < 7; ++item) {
        ImGui::PushID(item);
        bool current = static_cast<std::uint8_t>(value) == item;
        if (ui_selectable_text(tr_chat_anim(item, lang), current) && !current) {
            value = static_cast<ChatAnimation>(item);
            changed = true;
        }
        ImGui::PopID();
    }
}

void chat_icons_combo_ui(bool& changed, std::string& icons, Lang lang) {
    for (const char* style : kIconStyles) {
        ImGui::PushID(style);
        // A stored value matching none of the three styles leaves every entry unselected; picking
        // one replaces it.
        bool current = icons == style;
        if (ui_selectable_text(tr(lang, fmt::format("chat.icons_{}", style)), current) && !current) {
            icons = style;
            changed = true;
        }
        ImGui::PopID();
    }
}

void chat_anim_drop_down(Lang lang, const char* key, const char* id, bool& changed, ChatAnimation& value) {
    // A closed combo must not reach EndCombo, so nothing more is drawn.
    if (!ui_begin_combo_face(label(lang, key, id).c_str(), tr_chat_anim(static_cast<std::uint8_t>(value), lang))) return;
    chat_anim_combo_ui(changed, value, lang);
    ImGui::EndCombo();
}

}  // namespace

void chat_block_ui(EditorFrame& editor) {
    const Lang lang = editor.lang;
    // The widgets edit this copy, not the shared settings; it is written back only when something
    // changed.
    ChatOptions options = copy_options(*editor.settings->lock());
    bool changed = false;

    chat_sources_row_ui(lang, changed, options.twitch_on, options.youtube_on);
    // The values after the checkboxes: a source switched off hides its row in this frame.
    if (options.twitch_on) twitch_channel_row_ui(lang, changed, options.channel);
    if (options.youtube_on) {
        youtube_channel_row_ui(lang, changed, options.youtube);
        // The status is copied into a local string before it is drawn; an empty status draws no
        // line.
        std::string status = editor.live->lock()->youtube_status;
        if (!status.empty()) ui_weak_text(status);
    }
    // Clamped ranges: a message lives 2000 to 120000 ms, and 1 to 40 messages are shown.
    changed |= ui_slider_u32(label(lang, "chat.lifetime", "chat_message_ms").c_str(), options.message_ms, 2000, 120000);
    changed |= ui_slider_u32(label(lang, "chat.max", "chat_max_messages").c_str(), options.max_messages, 1, 40);
    chat_anim_drop_down(lang, "chat.appear", "chat_enter", changed, options.enter);
    chat_anim_drop_down(lang, "chat.disappear", "chat_exit", changed, options.exit);
    changed |= ui_slider_u32(label(lang, "edit.anim_ms", "chat_anim_ms").c_str(), options.anim_ms, 0, 2000);
    changed |= ui_checkbox(label(lang, "chat.colors", "chat_twitch_colors").c_str(), &options.twitch_colors);
    // A stored style outside the three shows an empty face ("chat.icons_" + value has no text).
    if (ui_begin_combo_face(label(lang, "chat.icons", "chat_icons").c_str(),
                            tr(lang, fmt::format("chat.icons_{}", options.icons)))) {
        chat_icons_combo_ui(changed, options.icons, lang);
        ImGui::EndCombo();
    }

    // A frame without an edit skips the save; otherwise one save writes all eleven options, the
    // unchanged ones included.
    if (!changed) return;
    edit_settings_and_save(*editor.settings, editor.store, [&](AppSettings& settings) {
        store_options(settings, std::move(options));
        return true;
    });
}

}  // namespace tarvo
