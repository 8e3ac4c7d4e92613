// Match documents of the panel tests and the page benchmark: players with
// full armies, ladder statistics and the history statistics, as the data
// route writes them.
'use strict';

const { element, documentFixture } = require('./harness.js');

// The panels that draw a match, all on screen.
const PANEL_IDS = ['match_panel', 'scoreboard', 'hero_panel', 'units_panel', 'apm_panel', 'scouting', 'h2h', 'form',
  'opponent_form', 'mmr_curve', 'streak', 'race_record', 'win_probability', 'ticker', 'clock'];

function panelElements(overrides = {}) {
  return PANEL_IDS.map((id, i) => element(id, { x: 10 + (i % 4) * 320, y: 10 + Math.floor(i / 4) * 180, ...overrides }));
}

const named = (id, name) => ({ id, name });

// A late-game army: seven unit types, two heroes with four skills and six
// items each, eight researches and the resources.
function lateGameArmy(seed = 0) {
  const units = ['hpea', 'hfoo', 'hrif', 'hkni', 'hsor', 'hmpr', 'hgyr'];
  const hero = (id, name) => ({
    ...named(id, name), level: 6, experience: 2150 + seed,
    skills: ['AHhb', 'AHds', 'AHad', 'AHre'].map((s, i) => ({ ...named(s, `Skill ${s}`), count: 1 + (i % 3) })),
    items: ['ratf', 'pghe', 'pman', 'stel', 'bspd', 'rde3'].map(it => ({ ...named(it, `Item ${it}`), charges: 2 })),
  });
  return {
    apm: 212 + seed, workers: 12,
    units: units.map((u, i) => ({ ...named(u, `Unit ${u}`), count: 12 - i })),
    heroes: [hero('Hpal', 'Paladin'), hero('Hamg', 'Archmage')],
    upgrades: ['Rhme', 'Rhar', 'Rhra', 'Rhla', 'Rhpt', 'Rhst', 'Rhac', 'Rhde'].map(u => ({ id: u, name: null, count: 2 })),
    gold: 1250 + seed, lumber: 480, food_used: 78, food_cap: 90,
  };
}

const RACES = ['Human', 'Orc', 'Undead', 'Night Elf'];

function player(p, perTeam, { army = true } = {}) {
  return {
    name: `Player${p + 1}#1234`, race: RACES[p % 4], mmr: 1500 + 25 * p,
    army: army ? lateGameArmy(p) : null, team: Math.floor(p / perTeam), color: p, is_ai: false,
  };
}

// An observed match of `count` players in two teams, every army visible.
function observedMatch(count, overrides = {}) {
  const perTeam = count / 2;
  const players = Array.from({ length: count }, (_, p) => player(p, perTeam));
  const stats = Object.fromEntries(players.map((p, i) => [p.name.toLowerCase(),
    { mmr: p.mmr, rank: 100 + i, league: 2, division: 3, wins: 40, losses: 35 }]));
  return documentFixture({
    in_game: true, mode: count === 2 ? '1v1' : '4v4', realm: 'w3champions', me: 'Player1#1234',
    game_version: '1.36.2.21230', clock_ms: 1534250, game_name: 'W3C', map_name: '(8)Twilight Ruins',
    active_players: count, players, player_stats: stats, win_probability: 0.4562,
    h2h: { player: 'Player1#1234', opponent: `Player${perTeam + 1}#1234`, wins: 7, losses: 4, total: 11 },
    daily: { wins: 5, losses: 3, draws: 0, unknown: 1, since: '06:00' },
    opponent_form: [true, true, false, true, false, false, true, true, false, true],
    opponent_name: `Player${perTeam + 1}#1234`,
    mmr_series: Array.from({ length: 9 }, (_, g) => 1500 + 7.5 * g),
    race_record: [['Human', 20, 18], ['Orc', 25, 22], ['Undead', 17, 19], ['Night Elf', 30, 21]],
    streak: ['win', 2],
    strings: { 'ov.your_team': 'Your team', 'ov.team': 'Team', 'ov.versus': 'versus', 'ov.workers': 'workers' },
    elements: panelElements(),
    ...overrides,
  });
}

module.exports = { PANEL_IDS, panelElements, lateGameArmy, observedMatch };
