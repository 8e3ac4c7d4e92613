// The page served by the real overlay server: the 4v4 test state from the
// serve_four_v_four program, loaded and polled by headless Chromium over
// loopback, checked by text and by the pixels of a screenshot.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, screenshotPath } = require('./harness.js');
const { readPng } = require('./png.js');
const { SERVER, startStateServer } = require('./state_server.js');

let browser, server, origin;
before(async () => {
  if (!SERVER) return;
  browser = await launchBrowser();
  server = await startStateServer();
  origin = server.origin;
});
after(async () => {
  if (server) server.stop();
  if (browser) await browser.close();
});

// The game's colours of slots 0 to 7.
const SLOTS = ['#FF0303', '#0042FF', '#1CE6B9', '#540081', '#FFFC01', '#FEBA0E', '#20C000', '#E55BB0'];

function hexRgb(hex) {
  return [1, 3, 5].map(i => parseInt(hex.slice(i, i + 2), 16));
}

test('the real server\'s page draws both teams of the 4v4 in order, with slot colours and the own rail',
  { skip: !SERVER && 'not run by CTest' }, async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const paths = [];
    // Only the overlay server is reached.
    await context.route('**/*', route => {
      const url = new URL(route.request().url());
      if (url.origin !== origin) return route.abort();
      paths.push(url.pathname);
      return route.continue();
    });
    try {
      const page = await context.newPage();
      await page.goto(`${origin}/overlay`);
      await page.waitForFunction(() => document.querySelectorAll('#players > .team').length === 2);
      // The icon set is not loaded: every icon fails and removes itself, which
      // moves the rows; the fonts may come in late too.
      await page.waitForFunction(() =>
        [...document.querySelectorAll('img.ic')].every(i => i.complete && i.naturalWidth > 0));
      await page.evaluate(() => document.fonts.ready.then(() => new Promise(r => requestAnimationFrame(() => r()))));
      assert.ok(paths.includes('/overlay') && paths.includes('/overlay/data'), paths.join(' '));

      const drawn = await page.evaluate(() => {
        for (const animation of document.getAnimations()) animation.finish();
        const panel = document.getElementById('match_panel');
        return {
          shown: !panel.classList.contains('gone'),
          accent: getComputedStyle(panel).getPropertyValue('--accent').trim(),
          teams: [...document.querySelectorAll('#players > .team')].map(t => ({
            mine: t.classList.contains('mine'),
            names: [...t.querySelectorAll('.name')].map(n => n.textContent),
          })),
        };
      });
      assert.equal(drawn.shown, true);
      assert.deepEqual(drawn.teams, [
        { mine: true, names: ['Player1#1234', 'Player2#1234', 'Player3#1234', 'Player4#1234'] },
        { mine: false, names: ['Player5#1234', 'Player6#1234', 'Player7#1234', 'Player8#1234'] },
      ]);

      const points = await page.evaluate(() => {
        const centre = node => {
          const r = node.getBoundingClientRect();
          return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
        };
        const rail = document.querySelector('#players > .team.mine').getBoundingClientRect();
        return {
          dots: [...document.querySelectorAll('#players .dot')].map(centre),
          rail: [Math.floor(rail.left + 1), Math.round(rail.top + rail.height / 2)],
        };
      });
      const file = screenshotPath('overlay-4v4-end-to-end.png');
      const shot = readPng(await page.screenshot({ path: file }));
      assert.equal(points.dots.length, 8);
      points.dots.forEach(([x, y], i) => {
        assert.ok(x < 1280 && y < 720, `dot ${i} on the screenshot`);
        assert.deepEqual(shot.rgba(x, y).slice(0, 3), hexRgb(SLOTS[i]), `dot of colour ${i} at ${x},${y}`);
      });
      assert.deepEqual(shot.rgba(...points.rail).slice(0, 3), hexRgb(drawn.accent), `rail at ${points.rail}`);
    } finally {
      await context.close();
    }
  });
