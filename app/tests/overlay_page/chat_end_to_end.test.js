// Relayed YouTube chat through the real overlay server: the 4v4 test state's
// chat buffer of 100 messages, its newest deleted, served by serve_four_v_four
// and shown by headless Chromium over loopback.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, screenshotPath } = require('./harness.js');
const { readPng } = require('./png.js');
const { SERVER, startStateServer } = require('./state_server.js');

let browser, server;
before(async () => {
  if (!SERVER) return;
  browser = await launchBrowser();
  server = await startStateServer(['chat']);
});
after(async () => {
  if (server) server.stop();
  if (browser) await browser.close();
});

test('the real server\'s relayed chat shows the newest twelve messages, the deleted one never',
  { skip: !SERVER && 'not run by CTest' }, async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const sockets = [];
    await context.route('**/*', route =>
      new URL(route.request().url()).origin === server.origin ? route.continue() : route.abort());
    await context.routeWebSocket(() => true, ws => { sockets.push(ws.url()); return ws.close(); });
    try {
      const page = await context.newPage();
      await page.goto(`${server.origin}/overlay`);
      // The eighty-seven pushed out by the cap never get a box.
      await page.waitForFunction(() => document.querySelectorAll('#chat .msg').length === 12 &&
        document.querySelectorAll('#chat .msg[class*="out-"]').length === 0);
      await page.evaluate(() => document.fonts.ready);
      const shown = await page.evaluate(() => [...document.querySelectorAll('#chat .msg')].map(box => [
        box.querySelector('.pi').getAttribute('class'),
        box.querySelector('.who').textContent,
        box.querySelector('.who').style.color,
        box.querySelector('.text').textContent,
      ]));
      const expected = Array.from({ length: 12 }, (_, i) => i + 87).map(m => ['pi youtube', `@viewer${m}`,
        'rgb(43, 166, 64)', `good game, that was a "close" one — 좋은 경기 ${m}`]);
      assert.deepEqual(shown, expected);
      assert.deepEqual(sockets, []);

      // The YouTube icon in its brand colour, once every transition has ended
      // (looked at every frame, so that the page's clock of transitions moves).
      await page.waitForFunction(() => document.getAnimations().length === 0, null, { polling: 'raf' });
      const spot = await page.evaluate(() => {
        const r = document.querySelector('#chat .pi').getBoundingClientRect();
        return [Math.round(r.left + r.width * 3 / 24), Math.round(r.top + r.height / 2)];
      });
      const shot = readPng(await page.screenshot({ path: screenshotPath('chat-end-to-end.png') }));
      assert.deepEqual(shot.rgba(...spot).slice(0, 3), [0xff, 0x00, 0x33], `icon pixel at ${spot}`);
    } finally {
      await context.close();
    }
  });
