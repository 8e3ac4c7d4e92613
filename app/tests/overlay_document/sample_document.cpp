/*
 * Builds the fixed OverlayData that the golden tests serialise. It fills every top-level record
 * and at least one instance of each nested record, so every key appears in the output. It mixes
 * fully filled values with edge shapes: entries without names, negative charges, non-ASCII text, a
 * double that is not exactly round, a negative coordinate, and elements with many fields left at
 * their defaults.
 */
#include "sample_document.h"

namespace tarvo {

namespace {

ArmyStats sample_army() {
    ArmyStats army;
    army.apm = 142;
    army.workers = 21;
    // The second unit has no name, so the output must show how a missing name is written.
    army.units = {{"hfoo", "Footman", 6}, {"hxxx", std::nullopt, 1}};
    HeroInfo archmage;
    archmage.id = "Hamg";
    archmage.name = "Archmage";
    archmage.level = 3;
    archmage.experience = 1230;
    archmage.skills = {{"AHwe", "Summon Water Elemental", 2}, {"AHab", "Brilliance Aura", 1}};
    // The second item has no name and -1 charges.
    archmage.items = {{"stwp", "Scroll of Town Portal", 1}, {"xxxx", std::nullopt, -1}};
    // Only the id is set, so this hero's record shows every default, including empty skills and
    // items.
    HeroInfo unknown_hero;
    unknown_hero.id = "Hzzz";
    army.heroes = {archmage, unknown_hero};
    army.upgrades = {{"Rhme", "Iron Forged Swords", 1}};
    army.gold = 355;
    army.lumber = 120;
    army.food_used = 38;
    army.food_cap = 50;
    return army;
}

}  // namespace

OverlayData sample_overlay_document() {
    OverlayData d;
    d.in_game = true;
    d.mode = "1v1";
    d.realm = "w3champions";
    d.me = "Grubby#1278";
    d.game_version = "1.36.2.21230";
    d.clock_ms = 754250;
    d.game_name = "W3C 1v1";
    // A non-ASCII map name, so the golden file pins how UTF-8 text is written.
    d.map_name = "(2)트위스티드 메도우";
    d.active_players = 2;

    OverlayPlayer me;
    me.name = "Grubby#1278";
    me.race = "Human";
    me.mmr = 2210;
    // Only the first player gets an army and an mmr; the opponent's stay unset.
    me.army = sample_army();
    me.team = 0;
    me.color = 1;
    OverlayPlayer opponent;
    opponent.name = "月神#5566";
    opponent.race = "Random";
    opponent.team = 1;
    opponent.color = 2;
    opponent.is_ai = false;
    d.players = {me, opponent};

    // Positional in key order: mmr, rank, league, division, wins, losses.
    d.player_stats["grubby#1278"] = LadderStats{2210, 12, 0, 1, 30, 12};
    // A default entry, so an all-default stats record is also in the output.
    d.player_stats["月神#5566"] = LadderStats{};
    // Not exactly 0.64, so the golden file pins how doubles are printed.
    d.win_probability = 0.6400000000000001;
    d.h2h = HeadToHead{"Grubby#1278", "月神#5566", 3, 2};
    // Wins, losses, draws, unknown, then the since text.
    d.daily = DailyRecord{4, 2, 1, 1, "06:00"};

    MatchResult result;
    result.outcome = "win";
    result.mode = "1v1";
    result.realm = "w3champions";
    result.duration_s = 1112;
    result.id = 57;
    // Each side is {team, mine, players}, and each player follows OverlayPlayer field order: name,
    // race, mmr, army, team, color, is_ai, with mmr and army unset here.
    result.sides = {
        {0, true, {{"Grubby#1278", "Human", std::nullopt, std::nullopt, 0, 1, false}}},
        {1, false, {{"Computer", "Other", std::nullopt, std::nullopt, 1, 2, true}}},
    };
    result.mmr = 2210;
    result.mmr_gain = 8.5;
    d.result = result;

    d.fx_test = FxTest{3, true, 2500};
    d.opponent_form = {true, false, true};
    d.opponent_name = "月神#5566";
    d.mmr_series = {2195.25, 2201.5, 2210.0};
    d.race_record = {{"Human", 10, 4}, {"Night Elf", 3, 7}};
    d.streak = {"win", 3};

    d.chat.twitch_on = true;
    d.chat.youtube_on = true;
    d.chat.channel = "grubby";
    // Each message is {id, user, color, text}; the second has an empty colour and non-ASCII text.
    d.chat.messages = {
        {"m1", "@viewer", "#2ba640", "gg wp"},
        {"m2", "시청자", "", "화이팅!"},
    };
    d.chat.deleted = {"m0", "author:UCabc"};
    d.chat.message_ms = 30000;
    d.chat.max_messages = 8;
    d.chat.enter = "slide_left";
    d.chat.exit = "fade";
    d.chat.anim_ms = 300;
    d.chat.use_twitch_colors = true;
    d.chat.icons = "accent";

    // Strings are key and value pairs, written out as a JSON object.
    d.strings.push_back({"ov.defeat", "Defeat"});
    d.strings.push_back({"ov.victory", "Victory"});

    // notes sets nearly every field, while sounds and result_fx leave many at their defaults, so
    // both filled and default values are written.
    OverlayElement notes;
    notes.id = "notes";
    notes.shown = true;
    notes.x = 24.5f;
    notes.y = 860.0f;
    notes.scale = 1.25f;
    notes.accent = "#f5a623";
    notes.text = "#ffffff";
    notes.bg_opacity = 0.72f;
    notes.opacity = 1.0f;
    notes.animation = "fade";
    notes.anim_exit = "slide_down";
    notes.anim_ms = 400;
    notes.font_scale = 0.9f;
    notes.description = "Rotating notes";
    notes.scope = "in_match";
    notes.w3c_only = false;
    notes.items = {"Follow me", "!discord"};
    notes.item_ms = 8000;
    notes.item_gap_ms = 1000;
    notes.volume = 0.8f;
    notes.fx_win = "confetti";
    notes.fx_loss = "rain";

    OverlayElement sounds;
    sounds.id = "sounds";
    sounds.shown = false;
    sounds.accent = "#f5a623";
    sounds.text = "#ffffff";
    sounds.description = "Sounds";
    sounds.scope = "always";
    sounds.w3c_only = true;
    sounds.items = {"/overlay/sound/win/0"};
    sounds.item_ms = 500;
    // Only sounds sets items_alt.
    sounds.items_alt = {"/overlay/sound/loss/0", "/overlay/sound/loss/1"};
    sounds.volume = 0.5f;
    sounds.fx_win = "confetti";
    sounds.fx_loss = "rain";

    OverlayElement result_fx;
    result_fx.id = "result_fx";
    result_fx.shown = true;
    // A negative x shows that coordinates are written with their sign.
    result_fx.x = -12.0f;
    result_fx.accent = "#f5a623";
    result_fx.text = "#ffffff";
    result_fx.item_ms = 500;
    result_fx.volume = 1.0f;
    result_fx.fx_win = "fireworks";
    result_fx.fx_loss = "shatter";
    // result_fx is the only element that sets the win and loss captions.
    result_fx.caption_win = "GG!";
    result_fx.caption_loss = "Next one";
    d.elements = {notes, sounds, result_fx};
    return d;
}

}  // namespace tarvo
