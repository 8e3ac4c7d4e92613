// The visibility decision (shown, scope, W3Champions-only), the enter and exit
// animations, and polls that change nothing.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, element, documentFixture, openOverlay } = require('./harness.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

function visibleBoxes(ids) {
  return ids.map(id => {
    const box = document.getElementById(id);
    return !box.classList.contains('gone') && getComputedStyle(box).display !== 'none';
  });
}

test('scope against in_game and the W3Champions-only rule', async () => {
  const entries = [
    element('clock', { scope: 'always' }),
    element('match_panel', { scope: 'in_match' }),
    element('result_screen', { scope: 'out_of_match' }),
    element('h2h', { scope: 'always', w3c_only: true }),
    element('scoreboard', { scope: 'in_match', w3c_only: true }),
    element('form', { scope: 'sometimes' }),
    element('streak', { scope: null }),
    element('ticker', { scope: 'always', shown: false }),
    element('signature', { scope: 'in_match', shown: false, w3c_only: true }),
  ].map(e => ({ ...e, animation: 'none', anim_exit: 'none' }));
  const ids = entries.map(e => e.id);
  //            in_game  realm           clock match result h2h   score  form   streak ticker sign.
  const table = [
    [false, 'battlenet',   [true, false, true, false, false, false, false, false, false]],
    [true,  'battlenet',   [true, true, false, false, false, false, false, false, false]],
    [false, 'w3champions', [true, false, true, true, false, false, false, false, false]],
    [true,  'w3champions', [true, true, false, true, true, false, false, false, false]],
    [true,  'unknown',     [true, true, false, false, false, false, false, false, false]],
    [null,  'w3champions', [true, false, true, true, false, false, false, false, false]],
  ];
  const overlay = await openOverlay(browser, documentFixture({ elements: entries }));
  try {
    for (const [inGame, realm, expected] of table) {
      await overlay.poll(documentFixture({ in_game: inGame, realm, elements: entries }));
      assert.deepEqual(await overlay.evaluate(visibleBoxes, ids), expected, `in_game ${inGame}, realm ${realm}`);
      // The "not in a game" notice follows in_game alone.
      const noGameHidden = await overlay.evaluate(() => document.getElementById('no_game').classList.contains('hidden'));
      assert.equal(noGameHidden, inGame === true, `no_game with in_game ${inGame}`);
    }
  } finally {
    await overlay.close();
  }
});

test('an exit animation "none" hides at once, an enter animation "none" shows at once', async () => {
  const clock = shown => documentFixture({ elements: [element('clock', { shown, animation: 'none', anim_exit: 'none' })] });
  const state = () => {
    const box = document.getElementById('clock');
    return { classes: box.className, display: getComputedStyle(box).display, transitions: box.getAnimations().length };
  };
  const overlay = await openOverlay(browser, clock(true));
  try {
    assert.deepEqual(await overlay.evaluate(state), { classes: 'el', display: 'block', transitions: 0 });
    await overlay.poll(clock(false));
    assert.deepEqual(await overlay.evaluate(state), { classes: 'el gone out-none', display: 'none', transitions: 0 });
    await overlay.poll(clock(true));
    assert.deepEqual(await overlay.evaluate(state), { classes: 'el', display: 'block', transitions: 0 });
  } finally {
    await overlay.close();
  }
});

// The box's look with every transition run to its end.
function settledLook(ids) {
  return ids.map(id => {
    const box = document.getElementById(id);
    for (const animation of box.getAnimations()) animation.finish();
    const css = getComputedStyle(box);
    const m = new DOMMatrix(css.transform);
    return { classes: box.className, opacity: css.opacity, display: css.display, transform: [m.a, m.d, m.e, m.f] };
  });
}

test('enter and exit states of each animation keep the box scale', async () => {
  // [box, animation, enter transform, exit transform] for a box of scale 2 at opacity .9.
  const cases = [
    ['clock', 'fade', [2, 2, 0, 0], [2, 2, 0, 0]],
    ['ticker', 'slide_left', [2, 2, -40, 0], [2, 2, -40, 0]],
    ['signature', 'slide_right', [2, 2, 40, 0], [2, 2, 40, 0]],
    ['website', 'slide_up', [2, 2, 0, 28], [2, 2, 0, -28]],
    ['chat', 'slide_down', [2, 2, 0, -28], [2, 2, 0, 28]],
    ['win_probability', 'scale', [1.6, 1.6, 0, 0], [1.6, 1.6, 0, 0]],
  ];
  const ids = cases.map(c => c[0]);
  const doc = shown => documentFixture({
    elements: cases.map(([id, name]) => element(id, {
      shown, animation: name, anim_exit: name, anim_ms: 300, scale: 2, opacity: 0.9,
    })),
  });
  const overlay = await openOverlay(browser, doc(true));
  try {
    // The page opens with every visible box in its enter state...
    let looks = await overlay.evaluate(settledLook, ids);
    cases.forEach(([id, name, enter], i) => {
      assert.deepEqual(looks[i], { classes: `el anim in-${name}`, opacity: '0', display: 'block', transform: enter }, id);
    });
    // ...which is taken off after two animation frames: the box travels to its place.
    await overlay.advance(40);
    looks = await overlay.evaluate(settledLook, ids);
    cases.forEach(([id], i) => {
      assert.deepEqual(looks[i], { classes: 'el anim', opacity: '0.9', display: 'block', transform: [2, 2, 0, 0] }, id);
    });
    // Leaving: the exit state, out of pointer input but still in the layout.
    await overlay.poll(doc(false));
    looks = await overlay.evaluate(settledLook, ids);
    cases.forEach(([id, name, , exit], i) => {
      assert.deepEqual(looks[i], { classes: `el anim gone out-${name}`, opacity: '0', display: 'block', transform: exit }, id);
    });
    assert.equal(await overlay.evaluate(() => getComputedStyle(document.getElementById('clock')).pointerEvents), 'none');
    // Coming back enters again.
    await overlay.poll(doc(true));
    looks = await overlay.evaluate(settledLook, ids);
    cases.forEach(([id, name, enter], i) => {
      assert.deepEqual(looks[i], { classes: `el anim in-${name}`, opacity: '0', display: 'block', transform: enter }, id);
    });
    // The transition runs over anim_ms with the page's curve.
    const transition = await overlay.evaluate(() => {
      const css = getComputedStyle(document.getElementById('clock'));
      return [css.transitionProperty, css.transitionDuration, css.transitionTimingFunction];
    });
    assert.deepEqual(transition, ['opacity, transform', '0.3s, 0.3s', 'cubic-bezier(0.22, 0.61, 0.36, 1), cubic-bezier(0.22, 0.61, 0.36, 1)']);
  } finally {
    await overlay.close();
  }
});

test('an in_match element leaves and re-enters with in_game; polls between touch no class', async () => {
  const doc = inGame => documentFixture({
    in_game: inGame,
    elements: [element('match_panel', { scope: 'in_match', animation: 'slide_left', anim_exit: 'fade' })],
  });
  const classes = () => document.getElementById('match_panel').className;
  const overlay = await openOverlay(browser, doc(true));
  try {
    await overlay.advance(40);
    assert.equal(await overlay.evaluate(classes), 'el panel anim');
    await overlay.poll(doc(false));
    assert.equal(await overlay.evaluate(classes), 'el panel anim gone out-fade');

    await overlay.evaluate(() => {
      window.classWrites = 0;
      new MutationObserver(records => { window.classWrites += records.length; })
        .observe(document.getElementById('match_panel'), { attributes: true, attributeFilter: ['class'] });
    });
    await overlay.poll(doc(false));
    await overlay.poll(doc(false));
    assert.equal(await overlay.evaluate(() => window.classWrites), 0);

    await overlay.poll(doc(true));
    assert.equal(await overlay.evaluate(classes), 'el panel anim in-slide_left');
    await overlay.advance(40);
    assert.equal(await overlay.evaluate(classes), 'el panel anim');
  } finally {
    await overlay.close();
  }
});

test('unchanged polls change nothing in the DOM', async () => {
  const doc = documentFixture({
    in_game: true,
    realm: 'w3champions',
    strings: { 'ov.scoreboard': 'Tablica wyników', 'ov.not_in_game': 'Poza grą', 'ov.waiting': 'czekam…' },
    elements: [
      element('match_panel', { x: 20, y: 20, accent: '#33ccff', description: 'Match' }),
      element('scoreboard', { x: 20, y: 200, scale: 1.3, animation: 'slide_up', anim_exit: 'scale' }),
      element('clock', { x: 600, y: 10, animation: 'none', anim_exit: 'none', opacity: 0.85 }),
      element('h2h', { scope: 'out_of_match' }),
      element('form', { shown: false }),
      element('notes', { items: ['one note'], item_ms: 60000, item_gap_ms: 0 }),
      element('images', { items: ['/overlay/image/0', '/overlay/image/1'], item_ms: 60000, item_gap_ms: 5000 }),
      element('sounds', { items: ['/overlay/sound/win/0'] }),
    ],
  });
  const overlay = await openOverlay(browser, doc);
  try {
    await overlay.advance(100);
    await overlay.evaluate(() => {
      window.mutations = [];
      new MutationObserver(records => {
        for (const r of records) window.mutations.push(`${r.type} ${r.target.id || r.target.nodeName} ${r.attributeName || ''}`);
      }).observe(document.documentElement, { subtree: true, attributes: true, childList: true, characterData: true });
    });
    for (let i = 0; i < 4; i++) await overlay.poll(doc);
    await overlay.advance(300); // rotation ticks between polls
    assert.equal(overlay.dataRequests, 5);
    assert.deepEqual(await overlay.evaluate(() => window.mutations), []);
  } finally {
    await overlay.close();
  }
});
