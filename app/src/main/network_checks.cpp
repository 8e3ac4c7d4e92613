/*
 * Runs the "--meta" and "--w3c" network checks on the calling thread, one request after another,
 * and prints what each returns. It flushes after each part, so earlier lines appear even while a
 * later request is slow. diag_meta fetches the meta feed once and prints its banner, links, update
 * verdict and changelog. diag_w3c builds a W3C config from the environment with the given API base
 * and requests the season, per-mode stats, any ongoing match, the match history and, with an
 * opponent, the head-to-head record, in that order. The season, read first, feeds the later
 * requests, with 0 in its place when it could not be fetched.
 */
#include "main/network_checks.h"

#include <cstdint>
#include <iostream>
#include <memory>
#include <vector>

#include "common/debug_form.h"
#include "common/text.h"
#include "http/http_client.h"
#include "main/commands.h"
#include "main/service_lookups.h"
#include "meta/meta_feed.h"
#include "meta/version.h"
#include "w3c/head_to_head.h"
#include "w3c/w3c_client.h"

namespace tarvo {

namespace {

// The history request asks for a page of three matches; the report prints only their count and the
// server's total.
constexpr std::uint32_t kHistoryPageSize = 3;

void print_changelog(const std::optional<Changelog>& changelog, std::ostream& out) {
    // An absent changelog is printed through this empty list, so it reads "entries : 0" just like
    // an empty one.
    const std::vector<ChangelogEntry> none;
    const std::vector<ChangelogEntry>& entries = changelog ? changelog->entries : none;
    out << "entries : " << entries.size() << "\n";
    for (const ChangelogEntry& entry : entries) {
        out << "  " << terminal_text(entry.version) << " (" << terminal_text(entry.date) << ")\n";
        for (const std::string& change : entry.changes) out << "    - " << terminal_text(change) << "\n";
    }
    out << std::flush;
}

void print_stats(const W3cConfig& config, const std::string& battle_tag, std::uint32_t season, std::ostream& out) {
    // A row without wins or losses prints them as 0 rather than failing the line.
    std::vector<GameModeStats> rows = fetch_game_mode_stats(config, battle_tag, season);
    out << "stats   : " << rows.size() << " rows\n";
    for (const GameModeStats& row : rows) {
        out << "  gameMode=" << debug_form(row.gameMode) << " race=" << debug_form(row.race)
            << " mmr=" << debug_form(row.mmr) << " rank=" << debug_form(row.rank) << " W/L=" << row.wins.value_or(0)
            << "/" << row.losses.value_or(0) << "\n";
    }
    // A null pointer means no row was picked for the solo mode, and the report says "none".
    const GameModeStats* picked = most_played_mode_stats(rows, kSoloGameMode);
    if (picked == nullptr) out << "picked 1v1: none\n";
    else out << "picked 1v1: mmr=" << debug_form(picked->mmr) << " rank=" << debug_form(picked->rank) << "\n";
    out << std::flush;
}

void print_ongoing(const std::optional<Match>& match, std::ostream& out) {
    if (!match) {
        out << "ongoing : none (204)\n" << std::flush;
        return;
    }
    out << "ongoing : map=" << debug_form(match->mapName) << "\n";
    for (const MatchTeam& team : match->teams) {
        for (const MatchPlayer& player : team.players) {
            // The current MMR is preferred, and the old one is used when it is missing; with
            // neither, debug_form prints the empty value.
            std::optional<double> mmr = player.currentMmr ? player.currentMmr : player.oldMmr;
            out << "  " << debug_form(player.battleTag) << " race=" << debug_form(player.race)
                << " mmr=" << debug_form(mmr) << "\n";
        }
    }
    out << std::flush;
}

}  // namespace

// Feed texts come from a server: printed, they must not steer the terminal.
void diag_meta(std::string_view base, std::ostream& out, std::ostream& errors) {
    // The feed's fetch is given the error stream, so its problems go there while out gets only the
    // report lines.
    HttpClient client;
    MetaFeed feed = fetch_meta(client, base, errors);

    // The build version is printed next to the base, so the update line below can be checked
    // against it.
    out << "base    : " << base << "\n" << "build   : " << BUILD_VERSION << "\n" << std::flush;

    // The banner is trimmed first, so a message of only white space prints as "(none)".
    std::string_view banner = feed.info ? trim_white_space(feed.info->message) : std::string_view();
    out << "banner  : " << (banner.empty() ? std::string("(none)") : terminal_text(banner)) << "\n" << std::flush;

    const std::vector<Link> no_links;
    const std::vector<Link>& links = feed.info ? feed.info->links : no_links;
    out << "links   : " << links.size() << "\n";
    for (const Link& link : links)
        out << "  " << terminal_text(link.label) << " -> " << terminal_text(link.url) << "\n";
    out << std::flush;

    std::optional<std::string> newer = newer_version(feed);
    if (newer) out << "update  : " << terminal_text(*newer) << " is newer than this build\n";
    else out << "update  : up to date\n";
    out << std::flush;

    print_changelog(feed.changelog, out);
}

void diag_w3c(std::string_view api_base, const std::string& battle_tag, const std::optional<std::string>& opponent,
              std::ostream& out) {
    // The API base is overwritten after the environment is read, so the argument always wins over
    // any base the environment gives.
    W3cConfig config = w3c_config_from_env(std::make_shared<HttpClient>());
    config.api_base = std::string(api_base);

    out << "base    : " << config.api_base << "\n" << "gateway : " << config.gateway << "\n" << std::flush;

    std::optional<std::uint32_t> season = fetch_current_season(config);
    out << "season  : " << debug_form(season) << "\n" << std::flush;
    // Per-mode stats need a season, so they are skipped when none was fetched. The later requests
    // still run with season 0.
    if (season) print_stats(config, battle_tag, *season, out);
    else out << "could not fetch the season\n" << std::flush;

    print_ongoing(fetch_ongoing_match(config, battle_tag), out);

    std::optional<MatchSearch> history =
        fetch_match_history(config, battle_tag, std::nullopt, season.value_or(0), kHistoryPageSize);
    if (history) out << "history : " << history->matches.size() << " matches (count=" << history->count << ")\n";
    else out << "history : none\n";
    out << std::flush;

    if (!opponent) return;
    std::optional<HeadToHeadRecord> record = fetch_head_to_head(config, battle_tag, *opponent, season.value_or(0));
    if (record) {
        // The sum is taken in 64 bits. A record of 3 wins and 2 losses prints "3-2 (5 games)".
        std::uint64_t games = std::uint64_t{record->wins} + record->losses;
        out << "h2h vs " << terminal_text(record->opponent) << ": " << record->wins << "-" << record->losses << " ("
            << games << " games)\n";
    } else {
        out << "h2h     : no data\n";
    }
    out << std::flush;
}

// There is no separate runtime to build: the checks run their requests on
// the calling thread, one after another.
void run_meta_probe() { diag_meta(META_BASE, std::cout, std::cerr); }

// Unlike the meta check, this one has no separate error stream; everything goes to standard
// output.
void run_w3c_probe(const std::string& battle_tag, const std::optional<std::string>& opponent) {
    diag_w3c(W3C_API_BASE, battle_tag, opponent, std::cout);
}

}  // namespace tarvo
