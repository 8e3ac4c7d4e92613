// The effect scenes, built with a seeded Math.random at two view sizes, and
// screenshots of chosen moments: CSS animations are paused and set to a time
// through the Web Animations API, timers run on the fake clock.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, element, documentFixture, openOverlay, screenshotPath } = require('./harness.js');
const { readPng } = require('./png.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

const VIEWS = [{ width: 1280, height: 720 }, { width: 600, height: 1000 }];
const BOX_IDS = ['match_panel', 'scoreboard', 'hero_panel', 'units_panel', 'apm_panel', 'scouting', 'h2h', 'form',
  'result_screen', 'opponent_form', 'mmr_curve', 'streak', 'race_record', 'notes', 'images', 'win_probability', 'chat',
  'ticker', 'clock', 'signature', 'website'];

// A page on which nothing is on screen but the effect layer.
function quietDocument() {
  return documentFixture({
    in_game: true,
    elements: BOX_IDS.map(id => element(id, { shown: false, animation: 'none', anim_exit: 'none' })),
  });
}

// Plays a scene and pauses every animation at `ms` into it; -> what the scene built.
function playPaused([kind, won, ms, caption]) {
  playEffect(kind, won, 60000, caption);
  for (const animation of document.getAnimations()) {
    animation.pause();
    animation.currentTime = ms;
  }
  const stage = document.querySelector('#result_fx .stage');
  const count = sel => stage.querySelectorAll(sel).length;
  const vw = window.innerWidth / 100;
  const left = node => parseFloat(node.style.left);
  return {
    counts: Object.fromEntries(['.fw-spark', '.dr-seg', '.dr-fin', '.ln', '.pt', '.cr', '.cr-scrap', '.sw-ring', '.rn-circle',
      '.bl-drip', '.ck-main', '.ck-twig', '.as-flake', '.slash-edge', '.fx-word'].map(s => [s, count(s)]).filter(([, n]) => n > 0)),
    sparkReach: Math.max(0, ...[...stage.querySelectorAll('.fw-spark')].map(s =>
      Math.hypot(parseFloat(s.style.getPropertyValue('--dx')), parseFloat(s.style.getPropertyValue('--dy'))))) /
      Math.min(window.innerWidth, window.innerHeight),
    lanterns: [...stage.querySelectorAll('.ln')].map(left),
    petals: [...stage.querySelectorAll('.pt')].map(left),
    slashes: [...stage.querySelectorAll('.slash-edge')].map(bar => {
      const r = bar.getBoundingClientRect();
      return r.left <= 0 && r.top <= 0 && r.right >= 100 * vw && r.bottom >= window.innerHeight;
    }),
    fills: [...new Set(document.getAnimations().map(a => a.effect.getComputedTiming().fill))],
    html: stage.innerHTML,
  };
}

const SCENE_COUNTS = [
  ['slash', { '.slash-edge': 2, '.fx-word': 1 }],
  ['fireworks', { '.fw-spark': 286, '.fx-word': 1 }],
  ['dragon', { '.dr-seg': 26, '.dr-fin': 8, '.fx-word': 1 }],
  ['lanterns', { '.ln': 16, '.fx-word': 1 }],
  ['seal', {}],
  ['crackers', { '.cr': 22, '.cr-scrap': 60, '.fx-word': 1 }],
  ['petals', { '.pt': 34, '.fx-word': 1 }],
  ['shockwave', { '.sw-ring': 3, '.fx-word': 1 }],
  ['runes', { '.rn-circle': 1, '.fx-word': 1 }],
  ['blood', { '.bl-drip': 9, '.fx-word': 1 }],
  ['ashes', { '.as-flake': 40, '.fx-word': 1 }],
];

for (const view of VIEWS) {
  test(`scenes at ${view.width}x${view.height}: their pieces, spreads and bands`, async () => {
    const overlay = await openOverlay(browser, quietDocument(), { viewport: view });
    try {
      for (const [kind, counts] of SCENE_COUNTS) {
        const built = await overlay.evaluate(playPaused, [kind, true, 300, '']);
        assert.deepEqual(built.counts, counts, kind);
        // Every piece keeps its first state before its delay and its last after its end.
        if (kind !== 'seal') assert.deepEqual(built.fills, ['both'], kind);
        if (kind === 'fireworks') assert.ok(built.sparkReach <= 0.28 + 1 / 600, `spread ${built.sparkReach}`);
        if (kind === 'slash') assert.deepEqual(built.slashes, [true, true]);
        if (kind === 'lanterns') {
          built.lanterns.forEach((x, i) => assert.ok(x >= 6 * i && x < 6 * i + 4.8, `lantern ${i} at ${x}vw`));
        }
        if (kind === 'petals') {
          const band = 100 / 34;
          built.petals.forEach((x, i) => assert.ok(x >= i * band - 0.05 && x <= (i + 1) * band + 0.05, `petal ${i} at ${x}vw`));
        }
      }
      // The crack has 8 to 10 arms, each with one twig, whatever the draws.
      for (let run = 0; run < 12; run++) {
        const { counts } = await overlay.evaluate(playPaused, ['crack', false, 100, '']);
        assert.ok(counts['.ck-main'] >= 8 && counts['.ck-main'] <= 10, JSON.stringify(counts));
        assert.equal(counts['.ck-twig'], counts['.ck-main']);
      }
    } finally {
      await overlay.close();
    }
  });
}

test('with the same seed a scene is built the same way again', async () => {
  const build = async () => {
    const overlay = await openOverlay(browser, quietDocument(), { seed: 77 });
    try {
      return await overlay.evaluate(() => ['crack', 'fireworks', 'lanterns', 'petals'].map(kind => {
        playEffect(kind, true, 1000, '');
        return document.querySelector('#result_fx .stage').innerHTML;
      }));
    } finally {
      await overlay.close();
    }
  };
  const [first, second] = [await build(), await build()];
  assert.deepEqual(first, second);
  assert.notEqual(first[0], first[1]);
});

// The slash band is blurred by 14px: its window must hold the blur, three
// times that on either side, at any canvas size.
const BLUR_PX = 14;
const SLASH_VIEWS = [{ width: 1920, height: 1080 }, { width: 2560, height: 1440 }, { width: 3840, height: 2160 }];

test('the slash band keeps its soft edges at 1920x1080, 2560x1440 and 3840x2160', async () => {
  let atFirstView = null;
  for (const view of SLASH_VIEWS) {
    const size = `${view.width}x${view.height}`;
    const overlay = await openOverlay(browser, quietDocument(), { viewport: view });
    try {
      await overlay.evaluate(playPaused, ['slash', true, 5000, '']);
      const heights = await overlay.evaluate(() => {
        document.querySelector('#result_fx .fx-word').remove();  // only the cuts are looked at
        const height = sel => parseFloat(getComputedStyle(document.querySelector(sel)).height);
        return { band: height('#result_fx .slash-band'), window: height('#result_fx .slash-window') };
      });
      assert.ok(heights.window >= heights.band + 6 * BLUR_PX, `${size}: ${JSON.stringify(heights)}`);

      // Across the first cut (-47 degrees), a third of the short side from the
      // middle, far from the other cut: the glow goes on past the band's edge.
      const turn = -47 * Math.PI / 180;
      const along = Math.min(view.width, view.height) / 3;
      const centre = [view.width / 2 + along * Math.cos(turn), view.height / 2 + along * Math.sin(turn)];
      const across = [-Math.sin(turn), Math.cos(turn)];
      const reach = Math.ceil(heights.band / 2 + 30);
      const clip = { x: Math.round(centre[0]) - reach, y: Math.round(centre[1]) - reach, width: 2 * reach, height: 2 * reach };
      const png = readPng(await overlay.page.screenshot({ clip, omitBackground: true }));
      const alpha = d => png.rgba(Math.round(centre[0] + d * across[0]) - clip.x, Math.round(centre[1] + d * across[1]) - clip.y)[3];
      const glow = [];
      for (const beyond of [BLUR_PX, 20]) {
        for (const side of [1, -1]) {
          const d = side * (heights.band / 2 + beyond);
          assert.ok(alpha(d) > 0, `${size}: clear ${d.toFixed(1)} px across the cut`);
          glow.push(alpha(d));
        }
      }
      // As soft as on the first canvas.
      atFirstView ??= glow;
      assert.ok(glow.every((a, i) => Math.abs(a - atFirstView[i]) <= 4), `${size}: ${glow} against ${atFirstView}`);
    } finally {
      await overlay.close();
    }
  }
});

// The screenshot of the page with the layer's animations at `ms`.
async function shot(overlay, name, kind, won, ms, caption = '') {
  await overlay.evaluate(playPaused, [kind, won, ms, caption]);
  return readPng(await overlay.page.screenshot({ path: screenshotPath(name), omitBackground: true }));
}

function allClear(png) {
  for (let y = 0; y < png.height; y += 3) {
    for (let x = 0; x < png.width; x += 3) if (png.rgba(x, y)[3] !== 0) return `not clear at ${x},${y}`;
  }
  return true;
}

test('screenshots: the seal, the blood wash, the win word and a clear layer around an effect', async () => {
  const overlay = await openOverlay(browser, quietDocument());
  try {
    const { width: w, height: h } = VIEWS[0];
    assert.equal(allClear(readPng(await overlay.page.screenshot({ omitBackground: true }))), true, 'before');

    // The seal's face below its caption, with no second word across the screen.
    for (const [won, face] of [[true, [0xc8, 0x10, 0x2e]], [false, [0x1b, 0x1b, 0x1f]]]) {
      const png = await shot(overlay, `fx-seal-${won ? 'win' : 'loss'}.png`, 'seal', won, 5000, 'GG WP');
      assert.deepEqual(png.rgba(w / 2, Math.round(h / 2 + 0.12 * h)), [...face, 255], `seal face, won ${won}`);
      assert.equal(await overlay.evaluate(() => document.querySelectorAll('#result_fx .fx-word').length), 0);
      assert.equal(await overlay.evaluate(() => document.querySelector('.seal-stone').textContent), 'GG WP');
    }

    // The wash at its fullest (30 %): red at the edge, clear in the middle.
    const blood = await shot(overlay, 'fx-blood.png', 'blood', false, 660, '.');
    const [r, g, b, a] = blood.rgba(3, h - 3);
    assert.ok(r > 90 && g < 12 && b < 12 && a > 120, `edge ${[r, g, b, a]}`);
    assert.deepEqual(blood.rgba(w / 2, Math.round(h * 0.3)), [0, 0, 0, 0]);

    // The word of a win, a full block so that its middle is solid colour.
    const word = await shot(overlay, 'fx-word.png', 'shockwave', true, 5000, '█');
    assert.deepEqual(word.rgba(w / 2, h / 2), [0xff, 0xd7, 0x6a, 255]);

    // The layer is taken down when the effect's time is over.
    await overlay.evaluate(() => playEffect('slash', true, 800, ''));
    await overlay.advance(800);
    assert.equal(allClear(readPng(await overlay.page.screenshot({ omitBackground: true }))), true, 'after');
  } finally {
    await overlay.close();
  }
});
