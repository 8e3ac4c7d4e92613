// Placement, colours, scale and opacity of the element boxes, from the element
// entries of the document; the transparent page seen in a screenshot.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launchBrowser, element, documentFixture, openOverlay, screenshotPath } = require('./harness.js');
const { readPng } = require('./png.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

const still = { animation: 'none', anim_exit: 'none' };

function boxFacts(ids) {
  return Object.fromEntries(ids.map(id => {
    const box = document.getElementById(id);
    const rect = box.getBoundingClientRect();
    const css = getComputedStyle(box);
    const title = box.querySelector('.title');
    const matrix = new DOMMatrix(css.transform);
    return [id, {
      left: rect.left, top: rect.top, scaleX: matrix.a, scaleY: matrix.d, drawnScale: rect.height / box.offsetHeight,
      color: css.color, background: css.backgroundColor, border: css.borderTopColor, opacity: css.opacity,
      fontSize: css.fontSize, titleColor: title ? getComputedStyle(title).color : null,
      titleSize: title ? getComputedStyle(title).fontSize : null,
    }];
  }));
}

test('elements sit where their entries put them, in their colours and scale', async () => {
  const doc = documentFixture({
    elements: [
      element('clock', { ...still, x: 120, y: 80, scale: 1.5, accent: '#ff3366', text: '#112233', bg_opacity: 0.5, opacity: 0.8, font_scale: 1.2 }),
      element('website', { ...still, x: 700, y: 40.5, scale: 2, text: '#00ff00', bg_opacity: 0.25 }),
      element('signature', { ...still, x: 0, y: 690, accent: '#abcdef' }),
      element('match_panel', { ...still, x: 20, y: 300, scale: 0.75, accent: '#33ccff', bg_opacity: 0.9 }),
      element('scoreboard', { ...still, x: 500, y: 320, accent: '#33ccff', font_scale: 2 }),
    ],
  });
  const overlay = await openOverlay(browser, doc);
  try {
    const facts = await overlay.evaluate(boxFacts, ['clock', 'website', 'signature', 'match_panel', 'scoreboard']);
    const expected = {
      clock: { left: 120, top: 80, scale: 1.5, color: 'rgb(255, 51, 102)', background: 'rgba(10, 13, 19, 0.5)', opacity: '0.8', fontSize: '36px' },
      website: { left: 700, top: 40.5, scale: 2, color: 'rgb(0, 255, 0)', background: 'rgba(10, 13, 19, 0.25)', opacity: '1', fontSize: '12px' },
      signature: { left: 0, top: 690, scale: 1, color: 'rgb(171, 205, 239)', background: 'rgba(0, 0, 0, 0)', opacity: '1', fontSize: '12px' },
      match_panel: { left: 20, top: 300, scale: 0.75, color: 'rgb(232, 236, 243)', background: 'rgba(10, 13, 19, 0.9)', border: 'rgb(51, 204, 255)', opacity: '1', fontSize: '15px' },
      scoreboard: { left: 500, top: 320, scale: 1, color: 'rgb(232, 236, 243)', background: 'rgba(10, 13, 19, 0.72)', border: 'rgb(42, 51, 61)', opacity: '1', fontSize: '30px', titleColor: 'rgb(51, 204, 255)', titleSize: '20px' },
    };
    for (const [id, want] of Object.entries(expected)) {
      const got = facts[id];
      assert.ok(Math.abs(got.left - want.left) < 0.01 && Math.abs(got.top - want.top) < 0.01, `${id} at ${got.left},${got.top}`);
      assert.ok(got.scaleX === want.scale && got.scaleY === want.scale, `${id} scale ${got.scaleX}`);
      assert.ok(Math.abs(got.drawnScale - want.scale) < 0.03, `${id} drawn at ${got.drawnScale}`);
      for (const key of ['color', 'background', 'border', 'opacity', 'fontSize', 'titleColor', 'titleSize']) {
        if (key in want) assert.equal(got[key], want[key], `${id} ${key}`);
      }
    }

    const vars = await overlay.evaluate(() => {
      const style = document.getElementById('clock').style;
      return ['--accent', '--text', '--bg', '--fs', '--sc', '--anim', '--canim', 'transform']
        .map(name => style.getPropertyValue(name));
    });
    assert.deepEqual(vars, ['#ff3366', '#112233', 'rgba(10,13,19,0.5)', '1.2', '1.5', '350ms', '350ms', 'scale(1.5)']);
  } finally {
    await overlay.close();
  }
});

test('entries without a box on the page are skipped', async () => {
  const doc = documentFixture({
    elements: ['players', 'sounds', 'result_fx', 'no_game', 'no_such_panel', '__proto__', 'constructor']
      .map(id => element(id, { ...still, x: 333, y: 444, scale: 3 }))
      .concat([element('clock', { ...still, x: 50, y: 60 })]),
  });
  const overlay = await openOverlay(browser, doc);
  try {
    const styles = await overlay.evaluate(() =>
      ['players', 'result_fx', 'no_game'].map(id => document.getElementById(id).getAttribute('style')));
    assert.deepEqual(styles, [null, null, null]);
    assert.equal(await overlay.evaluate(() => document.getElementById('clock').style.left), '50px');
  } finally {
    await overlay.close();
  }
});

test('the class anim is present exactly while an animation is not "none"', async () => {
  const cases = [
    ['clock', 'none', 'none', false],
    ['ticker', 'fade', 'none', true],
    ['signature', 'none', 'scale', true],
    ['website', 'slide_up', 'slide_left', true],
  ];
  const doc = documentFixture({ elements: cases.map(([id, animation, exit]) => element(id, { animation, anim_exit: exit })) });
  const overlay = await openOverlay(browser, doc);
  try {
    const present = await overlay.evaluate(ids => ids.map(id => document.getElementById(id).classList.contains('anim')),
      cases.map(c => c[0]));
    assert.deepEqual(present, cases.map(c => c[3]));
    // A later document switching the clock to an animation adds it.
    await overlay.poll(documentFixture({ elements: [element('clock', { animation: 'none', anim_exit: 'fade' })] }));
    assert.equal(await overlay.evaluate(() => document.getElementById('clock').classList.contains('anim')), true);
  } finally {
    await overlay.close();
  }
});

test('a description becomes the tooltip and an empty one keeps the last', async () => {
  const withTip = text => documentFixture({ elements: [element('clock', { ...still, x: 100, y: 60, description: text })] });
  const tip = () => document.getElementById('clock').getAttribute('data-tip');
  const overlay = await openOverlay(browser, withTip(''));
  try {
    assert.equal(await overlay.evaluate(tip), null);
    await overlay.poll(withTip('The match clock'));
    assert.equal(await overlay.evaluate(tip), 'The match clock');
    await overlay.poll(withTip(''));
    assert.equal(await overlay.evaluate(tip), 'The match clock');
    await overlay.poll(withTip('Zegar meczu'));
    assert.equal(await overlay.evaluate(tip), 'Zegar meczu');
    // The tip is drawn below the box only while the pointer rests on it.
    const tipLook = () => {
      for (const animation of document.getAnimations()) animation.finish();
      const css = getComputedStyle(document.getElementById('clock'), '::after');
      return { content: css.content, opacity: css.opacity, width: css.width, top: css.top, delay: css.transitionDelay };
    };
    const away = await overlay.evaluate(tipLook);
    assert.deepEqual({ content: away.content, opacity: away.opacity, width: away.width }, { content: '"Zegar meczu"', opacity: '0', width: '260px' });
    await overlay.page.hover('#clock');
    const over = await overlay.evaluate(tipLook);
    assert.equal(over.opacity, '1');
    assert.equal(over.delay, '0.55s');
    const box = await overlay.evaluate(() => document.getElementById('clock').offsetHeight);
    assert.equal(over.top, `${box + 8}px`);
    await overlay.page.screenshot({ path: screenshotPath('overlay-tooltip.png'), omitBackground: true });
  } finally {
    await overlay.close();
  }
});

// Every box of the page placed somewhere apart, without animations.
const LAYOUT = [
  ['match_panel', { x: 24, y: 24, accent: '#f5a623' }],
  ['scoreboard', { x: 24, y: 130, scale: 1.25 }],
  ['h2h', { x: 24, y: 260, accent: '#7fd0ff' }],
  ['form', { x: 200, y: 260, bg_opacity: 0.3 }],
  ['win_probability', { x: 1040, y: 24, accent: '#5fd07a' }],
  ['clock', { x: 580, y: 16, scale: 1.2 }],
  ['notes', { x: 760, y: 560, items: ['Tonight: ladder until 2 am\nthen replays'], item_ms: 60000, item_gap_ms: 0 }],
  ['images', { x: 1040, y: 420, scale: 0.5, items: ['/overlay/image/0'], item_ms: 60000, item_gap_ms: 0 }],
  ['ticker', { x: 24, y: 660 }],
  ['signature', { x: 1180, y: 690, accent: '#ff7ab8' }],
  ['website', { x: 1040, y: 640, scale: 1.5 }],
  ['mmr_curve', { x: 380, y: 260, accent: '#c08bff', opacity: 0.6 }],
];
const HIDDEN = ['hero_panel', 'units_panel', 'apm_panel', 'scouting', 'result_screen', 'opponent_form', 'streak', 'race_record', 'chat'];

test('a screenshot of a laid-out page keeps the background transparent', async () => {
  const doc = documentFixture({
    in_game: true,
    strings: { 'ov.scoreboard': 'Scoreboard', 'ov.h2h': 'Head to head', 'ov.today': 'Today', 'ov.mmr_curve': 'MMR', 'ov.win_probability': 'WIN PROBABILITY' },
    elements: LAYOUT.map(([id, settings]) => element(id, { ...still, ...settings }))
      .concat(HIDDEN.map(id => element(id, { ...still, shown: false }))),
  });
  const overlay = await openOverlay(browser, doc);
  try {
    await overlay.evaluate(() => Promise.all([...document.images].map(img => img.decode())));
    const backgrounds = await overlay.evaluate(() =>
      [document.documentElement, document.body].map(n => getComputedStyle(n).backgroundColor));
    assert.deepEqual(backgrounds, ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)']);

    const file = screenshotPath('overlay-layout.png');
    const shot = readPng(await overlay.page.screenshot({ path: file, omitBackground: true }));
    assert.equal(shot.width, 1280);
    // Nothing is drawn where no box is: fully transparent pixels.
    for (const [x, y] of [[0, 0], [1279, 0], [640, 360], [700, 200], [1279, 719], [0, 719]]) {
      assert.equal(shot.rgba(x, y)[3], 0, `pixel ${x},${y} is not transparent`);
    }
    // The clock box is painted at its place with the half-transparent panel colour.
    const inClock = shot.rgba(585, 22);
    assert.ok(inClock[3] > 150 && inClock[3] < 200 && inClock[0] < 30, `clock background ${inClock}`);
    // The image is shown at half its natural 64 x 48 size.
    assert.deepEqual(shot.rgba(1040 + 16, 420 + 12).slice(0, 3), [40, 160, 220]);
    assert.equal(shot.rgba(1040 + 40, 420 + 12)[3], 0);
    assert.ok(fs.statSync(file).size > 0);
  } finally {
    await overlay.close();
  }
});
