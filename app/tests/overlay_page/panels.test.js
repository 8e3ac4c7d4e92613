// The match and statistics panels: what each shows for the documents that
// matter, compared by text, class and computed colour.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, documentFixture, openOverlay } = require('./harness.js');
const { panelElements } = require('./match_fixtures.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

const WON = 'rgb(95, 208, 122)';
const LOST = 'rgb(240, 120, 120)';
const ACCENT = 'rgb(245, 166, 35)';
const RAIL = 'rgba(255, 255, 255, 0.14)';

const STRINGS = { 'ov.your_team': 'Yours', 'ov.team': 'Team', 'ov.of_games': 'of {n} games ({n})', 'ov.vs': 'vs.' };

const who = (name, team, extra = {}) => ({ name, race: 'Orc', mmr: null, army: null, team, color: team, is_ai: false, ...extra });

function match(overrides) {
  return documentFixture({ in_game: true, strings: STRINGS, elements: panelElements(), ...overrides });
}

// Probes, run in the page.
function teams() {
  return {
    blocks: [...document.querySelectorAll('#players > .team')].map(t => ({
      cls: t.className,
      head: t.querySelector('.thead')?.textContent ?? null,
      names: [...t.querySelectorAll('.name')].map(n => n.textContent),
      rail: getComputedStyle(t).borderLeftColor,
    })),
    dividers: [...document.querySelectorAll('#players > .vs')].map(d => d.textContent),
  };
}

function texts(ids) {
  return ids.map(id => {
    const body = document.getElementById(id);
    return [...body.children].map(n => n.textContent);
  });
}

function firstArmy() {
  return [...document.querySelector('#players .army').children].map(c => [c.className, c.textContent]);
}

function identity() {
  const row = document.querySelector('#players .row');
  return {
    parts: [...row.children].map(c => [c.className, c.textContent]),
    dot: getComputedStyle(row.querySelector('.dot')).backgroundColor,
  };
}

function statistics() {
  const colour = sel => { const n = document.querySelector(sel); return n ? getComputedStyle(n).color : null; };
  return {
    wp: [document.getElementById('wp_pct').textContent, document.getElementById('wp_fill').style.width],
    today: [...document.getElementById('form_body').children].map(n => n.textContent),
    h2h: [...document.getElementById('h2h_body').children].map(n => n.textContent),
    curve: document.querySelector('#mmr_curve_body polyline')?.getAttribute('points') ?? null,
    net: document.querySelector('#mmr_curve_body .net')?.textContent ?? null,
    netColour: colour('#mmr_curve_body .net span'),
    streak: document.getElementById('streak_body').textContent,
    streakColour: colour('#streak_body .score'),
    races: [...document.getElementById('race_record_body').children].map(n => n.textContent),
    form: document.getElementById('opponent_form_body').textContent,
    ticker: document.getElementById('ticker').textContent,
  };
}

function inMatchPanels() {
  return ['players', 'map', 'mode', 'clock', 'scoreboard_body', 'scouting_body']
    .map(id => document.getElementById(id).textContent);
}

const CASES = [
  ['free for all: teams 2, 0, 1 drawn as 0, 1, 2; only the own block is headed',
    match({ me: 'b#1', players: [who('c#1', 2), who('a#1', 0), who('b#1', 1)] }), teams, {
      blocks: [
        { cls: 'team', head: null, names: ['a#1'], rail: RAIL },
        { cls: 'team mine', head: 'Yours', names: ['b#1'], rail: ACCENT },
        { cls: 'team', head: null, names: ['c#1'], rail: RAIL },
      ],
      dividers: ['ov.versus', 'ov.versus'],
    }],
  ['two teams, the user in neither: numbered headings',
    match({ me: 'nobody', players: [who('b#1', 1), who('a#1', 0), who('a#2', 0)] }), teams, {
      blocks: [
        { cls: 'team', head: 'Team 1', names: ['a#1', 'a#2'], rail: RAIL },
        { cls: 'team', head: 'Team 2', names: ['b#1'], rail: RAIL },
      ],
      dividers: ['ov.versus'],
    }],
  ['two teams, the user in team 1 matched with full lower-casing',
    match({ me: 'ÄRGER#77', players: [who('x#1', 0), who('ärger#77', 1)] }), teams, {
      blocks: [
        { cls: 'team', head: 'Team 1', names: ['x#1'], rail: RAIL },
        { cls: 'team mine', head: 'Yours', names: ['ärger#77'], rail: ACCENT },
      ],
      dividers: ['ov.versus'],
    }],
  ['no players', match({ players: [] }), [texts, ['players', 'scoreboard_body']], [['ov.no_players'], ['ov.no_players']]],
  ['no me, and a me matching no player: the opponents panel asks for the tag',
    match({ me: '', players: [who('a#1', 0)] }), [texts, ['scouting_body']], [['ov.set_tag']]],
  ['a me matching no player', match({ me: 'z#9', players: [who('a#1', 0)] }), [texts, ['scouting_body']], [['ov.set_tag']]],
  ['opponents: every player of another team; none left',
    match({ me: 'a#1', players: [who('a#1', 0), who('b#1', 1, { mmr: 1610 }), who('a#2', 0)] }),
    () => [...document.querySelectorAll('#scouting_body .name, #scouting_body .mmr')].map(n => n.textContent),
    ['b#1', '1610']],
  ['an unnamed computer player', match({ players: [who('', 0, { is_ai: true, race: '', color: 3 })] }), identity, {
    parts: [['dot', ''], ['race', '?'], ['name', 'ov.computer'], ['ai', 'AI']],
    dot: 'rgb(84, 0, 129)',
  }],
  ['army: gold 0 shown, no gold left out, "?/cap" food, upgrade counts',
    match({ players: [who('a#1', 0, { army: { apm: null, workers: 0, units: [], heroes: [], gold: 0, lumber: null, food_used: null, food_cap: 50,
      upgrades: [{ id: 'Rhme', name: 'Forged Swords', count: 1 }, { id: 'Rhar', name: null, count: 3 }] } })] }),
    firstArmy, [['gold', '0'], ['food', '?/50'], ['up', 'Forged Swords'], ['up', 'Rhar 3']]],
  ['army: no gold, lumber 0, workers shown when not 0',
    match({ players: [who('a#1', 0, { army: { apm: 1, workers: 4, units: [], heroes: [], upgrades: [],
      gold: null, lumber: 0, food_used: 3, food_cap: null } })] }),
    firstArmy, [['lumber', '0'], ['workers', 'ov.workers 4']]],
  ['statistics with values', documentFixture({
    strings: STRINGS, me: 'A#1', elements: panelElements(), win_probability: 0.456,
    daily: { wins: 3, losses: 1, draws: 2, unknown: 0, since: '06:00' },
    h2h: { player: 'a#1', opponent: 'B#2', wins: 7, losses: 4, total: 11 },
    mmr_series: [1500, 1500], streak: ['draw', 2],
    race_record: [['Orc', 20, 18], ['Human', 0, 0]], opponent_form: [true, false],
    game_version: '1.36.2.21230',
  }), statistics, {
    wp: ['46%', '46%'],
    today: ['3–175%', '2 ov.draws', 'ov.since 06:00'],
    h2h: ['vs. B#2', '7–464% of 11 games ({n})'],
    curve: '0.0,44.0 180.0,44.0', net: '1500 +0', netColour: WON,
    streak: '2ov.loss_streak', streakColour: LOST,
    races: ['Orc20-18 · 53%', 'Human0-0 · 0%'],
    form: 'WL',
    ticker: 'Warcraft III 1.36.2.21230',
  }],
  ['statistics without values', documentFixture({
    strings: STRINGS, elements: panelElements(), win_probability: null,
    daily: { wins: 0, losses: 0, draws: 0, unknown: 0, since: '06:00' },
    h2h: { player: 'a#1', opponent: 'B#2', wins: 0, losses: 0, total: 0 },
    mmr_series: [1500], streak: ['unknown', 3], race_record: [], opponent_form: [], game_version: '',
  }), statistics, {
    wp: ['–', '0%'],
    today: ['ov.no_games_today'],
    h2h: ['ov.h2h_none: a#1 vs B#2'],
    curve: null, net: null, netColour: null,
    streak: 'ov.no_streak', streakColour: null,
    races: ['ov.no_games_today'],
    form: 'ov.no_ladder',
    ticker: '',
  }],
  ['statistics of another player, unresolved games, a win streak, a falling curve with a null entry', documentFixture({
    strings: STRINGS, me: 'me#1', elements: panelElements(),
    daily: { wins: 0, losses: 0, unknown: 2, since: '05:00' },
    h2h: { player: 'a#1', opponent: 'B#2', wins: 1, losses: 2, total: 3 },
    mmr_series: [1520, null, 1540, 1499.5], streak: ['win', 4], game_version: null,
  }), statistics, {
    wp: ['–', '0%'],
    today: ['0–00%', '2 ov.unresolved', 'ov.since 05:00'],
    h2h: ['a#1 vs. B#2', '1–233% of 3 games ({n})'],
    curve: '0.0,21.7 90.0,0.0 180.0,44.0', net: '1500 -20', netColour: LOST,
    streak: '4ov.win_streak', streakColour: WON,
    races: ['ov.no_games_today'],
    form: 'ov.no_ladder',
    ticker: '',
  }],
  ['no h2h at all', documentFixture({ strings: STRINGS, elements: panelElements(), h2h: null }),
    [texts, ['h2h_body']], [['ov.h2h_waiting']]],
];

test('each panel shows what its part of the document says', async () => {
  const overlay = await openOverlay(browser, documentFixture());
  try {
    for (const [what, doc, probe, want] of CASES) {
      await overlay.poll(doc);
      const [fn, arg] = Array.isArray(probe) ? probe : [probe];
      assert.deepEqual(await overlay.evaluate(fn, arg), want, what);
    }
  } finally {
    await overlay.close();
  }
});

test('the scoreboard: ratings and ladder facts looked up by the lower-case name', async () => {
  const players = [
    who('Moon#1234', 1, { mmr: 1590 }),
    who('Ärger#77', 0),
    who('Sky#4421', 1),
    who('Zero#1', 0),
  ];
  const overlay = await openOverlay(browser, match({
    players,
    player_stats: {
      'moon#1234': { mmr: 1590, rank: 212, league: 3, division: 2, wins: 40, losses: 31 },
      'ärger#77': { mmr: 0, rank: null, league: null, division: null, wins: 7, losses: null },
      'zero#1': { mmr: 0, rank: 0, league: 0, division: 0, wins: null, losses: 3 },
      'Sky#4421': { mmr: 1, rank: 1, league: 1, division: 1, wins: 1, losses: 1 },
    },
  }));
  try {
    const cards = await overlay.evaluate(() => [...document.querySelectorAll('#scoreboard_body .card')].map(card => ({
      name: card.querySelector('.name').textContent,
      facts: [...card.querySelectorAll('.facts > span')].map(f => f.textContent),
      bold: [...card.querySelectorAll('.facts b')].map(b => getComputedStyle(b).color),
    })));
    assert.deepEqual(cards.map(c => [c.name, c.facts]), [
      ['Moon#1234', ['MMR 1590', 'ov.rank #212', 'ov.league 3 ov.division 2', '40W / 31L']],
      ['Ärger#77', ['7W / 0L']],
      ['Sky#4421', ['ov.no_ladder']],
      ['Zero#1', ['ov.league 0']],
    ]);
    assert.ok(cards[0].bold.length === 6 && cards[0].bold.every(c => c === ACCENT), JSON.stringify(cards[0].bold));
  } finally {
    await overlay.close();
  }
});

test('units, heroes and APM of the players whose army the document carries', async () => {
  const army = {
    apm: 187, workers: 5, gold: 310, lumber: 125, food_used: 42, food_cap: 60, upgrades: [],
    units: [{ id: 'ugho', name: 'Ghoul', count: 6 }, { id: 'zzzz', name: null, count: 1 }],
    heroes: [{
      id: 'Udea', name: 'Death Knight', level: 3, experience: 540,
      skills: [{ id: 'AUdc', name: 'Death Coil', count: 2 }],
      items: [{ id: 'phea', name: 'Potion of Healing', charges: 2 }, { id: 'ZZZZ', name: null, charges: 0 }],
    }],
  };
  const bare = { ...army, apm: null, units: [], heroes: [] };
  const overlay = await openOverlay(browser, documentFixture({
    strings: STRINGS,
    elements: panelElements(),
    players: [who('a#1', 0, { army }), who('b#1', 1), who('c#1', 1, { army: bare, color: 2 })],
  }));
  try {
    const panels = await overlay.evaluate(() => Object.fromEntries(['units_body', 'hero_body', 'apm_body'].map(id => [id,
      [...document.getElementById(id).children].map(block => [...block.children].map(line =>
        line.classList.contains('row') ? line.textContent
          : [...line.children].map(c => [c.className, c.title, c.textContent])))])));
    assert.deepEqual(panels, {
      units_body: [['Orca#1', [['unit', 'ugho', 'Ghoul ×6'], ['unit', 'zzzz', 'zzzz ×1']]]],
      hero_body: [['Orca#1', [['hero', 'Udea', 'Death Knight 3'], ['xp', '', '540 xp'], ['skill', 'AUdc', 'Death Coil 2'],
        ['item', 'phea', 'Potion of Healing ×2'], ['item', 'ZZZZ', 'ZZZZ']]]],
      apm_body: [['Orca#1187']],
    });

    await overlay.poll(documentFixture({ strings: STRINGS, elements: panelElements(), players: [who('b#1', 1)] }));
    assert.deepEqual(await overlay.evaluate(() => ['units_body', 'hero_body', 'apm_body']
      .map(id => document.getElementById(id).textContent)), ['ov.no_units', 'ov.no_heroes', 'ov.no_apm']);
  } finally {
    await overlay.close();
  }
});

test('out of a match the match panel, clock, scoreboard and opponents keep their contents', async () => {
  const playing = match({
    me: 'a#1', mode: '1v1', game_name: 'Ladder', map_name: 'Amazonia', clock_ms: 65000,
    players: [who('a#1', 0), who('b#1', 1)],
  });
  const overlay = await openOverlay(browser, playing);
  try {
    const drawn = await overlay.evaluate(inMatchPanels);
    assert.deepEqual(drawn.slice(1, 4), ['Amazonia', '1v1 · Ladder', '01:05']);
    await overlay.poll(documentFixture({ in_game: false, strings: STRINGS, elements: panelElements(), clock_ms: 0, players: [] }));
    assert.deepEqual(await overlay.evaluate(inMatchPanels), drawn);

    // The mode line with only one of its two parts.
    await overlay.poll({ ...playing, mode: '', game_name: 'Custom' });
    assert.equal(await overlay.evaluate(() => document.getElementById('mode').textContent), 'Custom');
    await overlay.poll({ ...playing, mode: '2v2', game_name: '' });
    assert.equal(await overlay.evaluate(() => document.getElementById('mode').textContent), '2v2');
  } finally {
    await overlay.close();
  }
});
