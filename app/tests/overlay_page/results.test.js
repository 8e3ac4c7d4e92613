// The result panel, the result and preview triggers, and the sounds.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, element, documentFixture, openOverlay } = require('./harness.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

const WIN_SOUNDS = ['/overlay/sound/win/0', '/overlay/sound/win/1', '/overlay/sound/win/2'];
const LOSS_SOUNDS = ['/overlay/sound/loss/0', '/overlay/sound/loss/1'];

function fxElements({ sounds = {}, fx = {} } = {}) {
  return [
    element('result_screen', { animation: 'none', anim_exit: 'none' }),
    element('sounds', { items: WIN_SOUNDS, items_alt: LOSS_SOUNDS, volume: 0.5, ...sounds }),
    element('result_fx', { fx_win: 'shockwave', fx_loss: 'runes', item_ms: 4000, ...fx }),
  ];
}

const player = (name, team) => ({ name, race: 'Orc', mmr: null, army: null, team, color: team, is_ai: false });

function result(id, outcome, overrides = {}) {
  return {
    outcome, mode: '1v1', realm: 'w3champions', duration_s: 754, id,
    sides: [{ team: 0, mine: true, players: [player('me#1', 0)] }, { team: 1, mine: false, players: [player('you#2', 1)] }],
    mmr: null, mmr_gain: null, ...overrides,
  };
}

function fxDocument(overrides = {}, elements = {}) {
  return documentFixture({ elements: fxElements(elements), ...overrides });
}

// Records each effect that starts: its kind and side.
function recordEffects() {
  window.__effects = [];
  const play = window.playEffect;
  window.playEffect = (kind, won, ms, caption) => {
    window.__effects.push([kind, won]);
    return play(kind, won, ms, caption);
  };
}

async function opened(doc) {
  const overlay = await openOverlay(browser);
  overlay.errors = [];
  overlay.page.on('pageerror', error => overlay.errors.push(error.message));
  await overlay.evaluate(recordEffects);
  await overlay.poll(doc);
  return overlay;
}

// What played since the last call: effects as [kind, won], sounds as 'win' or 'loss'.
async function played(overlay) {
  const got = await overlay.evaluate(() => {
    const out = { effects: window.__effects, sounds: window.__plays.map(p => p.src) };
    window.__effects = [];
    window.__plays = [];
    return out;
  });
  for (const src of got.sounds) {
    assert.ok(WIN_SOUNDS.includes(src) || LOSS_SOUNDS.includes(src), src);
  }
  return { effects: got.effects, sounds: got.sounds.map(src => (WIN_SOUNDS.includes(src) ? 'win' : 'loss')) };
}

const NOTHING = { effects: [], sounds: [] };
const WIN = { effects: [['shockwave', true]], sounds: ['win'] };
const LOSS = { effects: [['runes', false]], sounds: ['loss'] };

// [what, documents polled in turn (the first one opens the page), what plays after each]
const TRIGGERS = [
  ['a page opened after a match plays nothing; the next id plays once over many polls', [
    [{ result: result(1, 'win') }, NOTHING],
    [{ result: result(1, 'win') }, NOTHING],
    [{ result: result(2, 'loss') }, LOSS],
    [{ result: result(2, 'loss') }, NOTHING],
    [{ result: null }, NOTHING],
    [{ result: result(2, 'loss') }, NOTHING],
  ]],
  ['a page opened with no result plays the first one that arrives, once', [
    [{ result: null }, NOTHING],
    [{ result: null }, NOTHING],
    [{ result: result(5, 'win') }, WIN],
    [{ result: result(5, 'win') }, NOTHING],
  ]],
  ['"unknown" never plays, also when later resolved under its id; "draw" plays the loss side', [
    [{ result: null }, NOTHING],
    [{ result: result(7, 'unknown') }, NOTHING],
    [{ result: result(7, 'win') }, NOTHING],
    [{ result: result(8, 'draw') }, LOSS],
  ]],
  ['previews: fresh once per token, a stale one never, with no first-sight rule', [
    [{ fx_test: { token: 3, won: true, age_ms: 100 } }, WIN],
    [{ fx_test: { token: 3, won: true, age_ms: 600 } }, NOTHING],
    [{ fx_test: { token: 4, won: false, age_ms: 2500 } }, LOSS],
    [{ fx_test: { token: 5, won: true, age_ms: 3500 } }, NOTHING],
    [{ fx_test: { token: 5, won: true, age_ms: 100 } }, NOTHING],
    [{ fx_test: { token: 6, won: true, age_ms: 3000 } }, WIN],
  ]],
];

for (const [what, steps] of TRIGGERS) {
  test(`trigger: ${what}`, async () => {
    const overlay = await opened(fxDocument(steps[0][0]));
    try {
      for (const [i, [doc, want]] of steps.entries()) {
        if (i > 0) await overlay.poll(fxDocument(doc));
        assert.deepEqual(await played(overlay), want, `poll ${i}`);
      }
      assert.deepEqual(overlay.errors, []);
    } finally {
      await overlay.close();
    }
  });
}

test('each side plays only when its element is on; scope and W3Champions rule play no part', async () => {
  // [element settings, what plays, whether the layer is up after it]
  const cases = [
    [{ fx: { fx_win: 'none' } }, { effects: [['none', true]], sounds: ['win'] }, false],
    [{ fx: { shown: false } }, { effects: [], sounds: ['win'] }, false],
    [{ sounds: { shown: false } }, { effects: [['shockwave', true]], sounds: [] }, true],
    [{ sounds: { scope: 'out_of_match', w3c_only: true }, fx: { scope: 'out_of_match', w3c_only: true } }, WIN, true],
    [{ sounds: { items: [] } }, { effects: [['shockwave', true]], sounds: [] }, true],
  ];
  const overlay = await opened(fxDocument());
  try {
    for (const [i, [elements, want, up]] of cases.entries()) {
      await overlay.poll(fxDocument({ in_game: true, realm: 'battlenet', fx_test: { token: i + 1, won: true, age_ms: 0 } }, elements));
      assert.deepEqual(await played(overlay), want, JSON.stringify(elements));
      assert.equal(await overlay.evaluate(() => document.getElementById('result_fx').classList.contains('on')), up);
    }
  } finally {
    await overlay.close();
  }
});

test('sounds: an address of the right list, the volume clamped, a refused play raises nothing', async () => {
  const overlay = await opened(fxDocument());
  try {
    await overlay.evaluate(() => {
      window.__rejections = 0;
      window.addEventListener('unhandledrejection', () => { window.__rejections++; });
    });
    const volumes = [];
    for (const [i, [volume, refuse]] of [[1.5, false], [null, false], [-2, false], [0.25, true]].entries()) {
      await overlay.evaluate(r => { window.__refusePlay = r; }, refuse);
      await overlay.poll(fxDocument({ fx_test: { token: 10 + i, won: i % 2 === 0, age_ms: 0 } },
        { sounds: { volume } }));
      const plays = await overlay.evaluate(() => window.__plays.splice(0));
      assert.equal(plays.length, 1);
      assert.ok((i % 2 === 0 ? WIN_SOUNDS : LOSS_SOUNDS).includes(plays[0].src), plays[0].src);
      volumes.push(plays[0].volume);
    }
    assert.deepEqual(volumes, [1, 0.8, 0, 0.25]);
    await overlay.advance(100);
    assert.equal(await overlay.evaluate(() => window.__rejections), 0);
    assert.deepEqual(overlay.errors, []);
  } finally {
    await overlay.close();
  }
});

function layer() {
  const fx = document.getElementById('result_fx');
  const stage = fx.querySelector('.stage');
  return { on: fx.classList.contains('on'), shake: stage.classList.contains('shake'),
           kids: [...stage.children].map(c => c.className) };
}

test('the effect layer: up for max(500, item_ms), replaced by a new effect, the word alone for an unknown name', async () => {
  const preview = (token, fx, won = true) => fxDocument({ fx_test: { token, won, age_ms: 0 } }, { fx });
  const overlay = await opened(fxDocument());
  try {
    assert.deepEqual(await overlay.evaluate(layer), { on: false, shake: false, kids: [] });
    await overlay.poll(preview(1, { item_ms: 200, fx_win: 'mystery' }));
    assert.deepEqual(await overlay.evaluate(layer), { on: true, shake: false, kids: ['fx-word won'] });
    await overlay.advance(499);
    assert.equal((await overlay.evaluate(layer)).on, true);
    await overlay.advance(1);
    assert.deepEqual(await overlay.evaluate(layer), { on: false, shake: false, kids: [] });

    // A seal shakes the stage; the effect that follows it at once has no shake
    // and only its own pieces, and its own duration counts.
    await overlay.poll(preview(2, { item_ms: 3000, fx_loss: 'seal' }, false));
    assert.deepEqual(await overlay.evaluate(layer), { on: true, shake: true, kids: ['seal-ink lost', 'seal-stone lost'] });
    await overlay.advance(500);
    await overlay.poll(preview(3, { item_ms: 1000, fx_win: 'shockwave' }));
    assert.deepEqual(await overlay.evaluate(layer),
      { on: true, shake: false, kids: ['sw-ring', 'sw-ring', 'sw-ring', 'fx-word won'] });
    await overlay.advance(999);
    assert.equal((await overlay.evaluate(layer)).on, true);
    await overlay.advance(1);
    assert.deepEqual(await overlay.evaluate(layer), { on: false, shake: false, kids: [] });
  } finally {
    await overlay.close();
  }
});

function resultPanel() {
  const body = document.getElementById('result_body');
  const headline = body.querySelector('.headline');
  const rating = body.querySelector('.rating');
  return {
    lines: [...body.children].map(n => n.className + ': ' + n.textContent),
    headline: headline && getComputedStyle(headline).color,
    gain: rating && getComputedStyle(rating.querySelector('span')).color,
  };
}

test('the result panel', async () => {
  const strings = { 'res.win': 'Victory', 'res.loss': 'Defeat', 'history.bnet': 'Battle.net', 'ov.vs': 'vs' };
  const at = (overrides, inGame = false) => fxDocument({ in_game: inGame, strings, ...overrides });
  const cases = [
    ['a running match', at({ result: result(1, 'win') }, true), { lines: ['empty: ov.match_running'], headline: null, gain: null }],
    ['no result', at({ result: null }), { lines: ['empty: ov.no_result'], headline: null, gain: null }],
    ['a win on the ladder', at({ result: result(1, 'win') }), {
      lines: ['headline won: Victory', 'team mine: Orcme#1', 'vs: vs', 'team: Orcyou#2', 'meta: 1v1 · W3Champions · 12:34'],
      headline: 'rgb(95, 208, 122)', gain: null,
    }],
    ['its rating change arrives', at({ result: result(1, 'win', { mmr: 1674, mmr_gain: 12.5 }) }), {
      lines: ['headline won: Victory', 'team mine: Orcme#1', 'vs: vs', 'team: Orcyou#2', 'meta: 1v1 · W3Champions · 12:34',
        'rating: MMR 1674 +13'],
      headline: 'rgb(95, 208, 122)', gain: 'rgb(95, 208, 122)',
    }],
    ['a loss on Battle.net, long', at({ result: result(2, 'loss', { realm: 'battlenet', mode: '', duration_s: 3725, mmr_gain: -7.5 }) }), {
      lines: ['headline lost: Defeat', 'team mine: Orcme#1', 'vs: vs', 'team: Orcyou#2', 'meta: Battle.net · 62:05', 'rating: MMR -7'],
      headline: 'rgb(240, 120, 120)', gain: 'rgb(240, 120, 120)',
    }],
    ['an undecided game without a length', at({ result: result(3, 'unknown', { duration_s: null, sides: [], mmr_gain: 0 }) }), {
      lines: ['headline undecided: res.unknown', 'meta: 1v1 · W3Champions · 0:00', 'rating: MMR +0'],
      headline: 'rgba(255, 255, 255, 0.55)', gain: 'rgb(95, 208, 122)',
    }],
    ['a game that ended before it started', at({ result: result(4, 'draw', { duration_s: -65 }) }), {
      lines: ['headline undecided: res.unknown', 'team mine: Orcme#1', 'vs: vs', 'team: Orcyou#2', 'meta: 1v1 · W3Champions · 0:00'],
      headline: 'rgba(255, 255, 255, 0.55)', gain: null,
    }],
    ['one minute five', at({ result: result(4, 'win', { duration_s: 65 }) }), {
      lines: ['headline won: Victory', 'team mine: Orcme#1', 'vs: vs', 'team: Orcyou#2', 'meta: 1v1 · W3Champions · 1:05'],
      headline: 'rgb(95, 208, 122)', gain: null,
    }],
  ];
  const overlay = await opened(fxDocument());
  try {
    for (const [what, doc, want] of cases) {
      await overlay.poll(doc);
      assert.deepEqual(await overlay.evaluate(resultPanel), want, what);
    }
  } finally {
    await overlay.close();
  }
});
