// The polling loop: its timing, failed polls, and the translated captions.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { ORIGIN, launchBrowser, element, documentFixture, openOverlay } = require('./harness.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

test('the page polls at once, then every 500 ms', async () => {
  const overlay = await openOverlay(browser, documentFixture());
  try {
    assert.equal(overlay.dataRequests, 1);
    await overlay.advance(499);
    assert.equal(overlay.dataRequests, 1);
    await overlay.advance(1);
    assert.equal(overlay.dataRequests, 2);
    await overlay.advance(1000);
    assert.equal(overlay.dataRequests, 4);
  } finally {
    await overlay.close();
  }
});

test('a failed poll keeps the page as the last document left it', async () => {
  const first = documentFixture({
    in_game: true,
    strings: { 'ov.scoreboard': 'Tablica', 'ov.not_in_game': 'Poza grą' },
    elements: [
      element('scoreboard', { x: 40, y: 50, accent: '#33ccff', description: 'Players' }),
      element('clock', { x: 600, y: 10, scale: 1.5 }),
      element('form', { shown: false }),
      element('notes', { items: ['stay tuned'], item_ms: 60000, item_gap_ms: 0 }),
    ],
  });
  const overlay = await openOverlay(browser, first);
  const page = () => document.body.outerHTML;
  try {
    await overlay.advance(40);
    const drawn = await overlay.evaluate(page);
    const failures = [
      ['no server', 0, '', true],
      ['404 while no preset has the port', 404, ''],
      ['server error', 500, 'oops'],
      ['no content', 204, ''],
      ['not JSON', 200, '<html>not json</html>'],
      ['cut-off JSON', 200, '{"in_game":tru'],
      ['a JSON array', 200, '[1,2,3]'],
      ['JSON null', 200, 'null'],
    ];
    for (const [what, status, body, abort] of failures) {
      overlay.serveRaw(status, body, abort);
      await overlay.advance(500);
      assert.equal(await overlay.evaluate(page), drawn, what);
    }
    assert.equal(overlay.dataRequests, 1 + failures.length);

    // The next good document redraws everything.
    await overlay.poll(documentFixture({
      in_game: false,
      strings: { 'ov.scoreboard': 'Scoreboard' },
      elements: [element('scoreboard', { x: 300, y: 60, animation: 'none', anim_exit: 'none', shown: false })],
    }));
    const after = await overlay.evaluate(() => ({
      caption: document.querySelector('[data-s="ov.scoreboard"]').textContent,
      left: document.getElementById('scoreboard').style.left,
      classes: document.getElementById('scoreboard').className,
      noGame: document.getElementById('no_game').className,
    }));
    assert.deepEqual(after, { caption: 'Scoreboard', left: '300px', classes: 'el panel plain gone out-none', noGame: 'el' });
  } finally {
    await overlay.close();
  }
});

test('a slow answer does not hold back the next poll; an answer older than the applied one is dropped', async () => {
  const overlay = await openOverlay(browser, documentFixture());
  try {
    const held = [];
    await overlay.page.route(`${ORIGIN}/overlay/data`, route => { held.push(route); });
    await overlay.page.clock.runFor(1500);
    assert.equal(await overlay.waitFor(() => window.__pollsStarted, 4), 4);
    for (let waited = 0; held.length < 3 && waited < 5000; waited += 5) await new Promise(r => setTimeout(r, 5));
    assert.equal(held.length, 3);

    const answer = (route, x, streak) => route.fulfill({
      status: 200, contentType: 'application/json',
      body: JSON.stringify(documentFixture({ streak, elements: [element('clock', { x })] })),
    });
    const left = () => document.getElementById('clock').style.left;
    const settled = () => window.__pollsSettled;
    // The second poll's answer comes first and is applied ...
    await answer(held[1], 222, ['win', 2]);
    assert.equal(await overlay.waitFor(left, '222px'), '222px');
    // ... so the first one's, arriving late, is dropped whole ...
    await answer(held[0], 111, ['loss', 5]);
    assert.equal(await overlay.waitFor(settled, 3), 3);
    assert.deepEqual(await overlay.evaluate(() => [document.getElementById('clock').style.left,
      document.getElementById('streak_body').textContent]), ['222px', '2ov.win_streak']);
    // ... and a newer one still is applied.
    await answer(held[2], 333, ['win', 3]);
    assert.equal(await overlay.waitFor(left, '333px'), '333px');
  } finally {
    await overlay.close();
  }
});

const CAPTIONS = ['ov.scoreboard', 'ov.heroes', 'ov.units', 'ov.apm', 'ov.opponents', 'ov.h2h', 'ov.today',
  'ov.result', 'ov.opponent_form', 'ov.mmr_curve', 'ov.race_record', 'ov.win_probability'];

function shownTexts() {
  const texts = Object.fromEntries([...document.querySelectorAll('[data-s]')].map(n => [n.dataset.s, n.textContent]));
  texts.ng_title = document.getElementById('ng_title').textContent;
  texts.ng_sub = document.getElementById('ng_sub').textContent;
  return texts;
}

test('a language change shows on the next poll; a missing text shows its key', async () => {
  const english = Object.fromEntries(CAPTIONS.map(k => [k, `EN ${k}`]));
  english['ov.not_in_game'] = 'Not in a game';
  english['ov.waiting'] = 'waiting for Warcraft III…';
  const korean = Object.fromEntries(CAPTIONS.map(k => [k, `한국어 ${k}`]));
  korean['ov.not_in_game'] = '게임 중 아님';
  korean['ov.waiting'] = 'Warcraft III 대기 중…';

  const overlay = await openOverlay(browser, documentFixture({ strings: english }));
  try {
    const want = strings => ({
      ...Object.fromEntries(CAPTIONS.map(k => [k, strings[k] || k])),
      ng_title: strings['ov.not_in_game'] || 'ov.not_in_game',
      ng_sub: strings['ov.waiting'] || 'ov.waiting',
    });
    assert.deepEqual(await overlay.evaluate(shownTexts), want(english));

    await overlay.poll(documentFixture({ strings: korean }));
    assert.deepEqual(await overlay.evaluate(shownTexts), want(korean));

    // A missing and an empty translation, and a text that is not a string.
    const partial = { ...korean, 'ov.units': '', 'ov.not_in_game': 7 };
    delete partial['ov.heroes'];
    await overlay.poll(documentFixture({ strings: partial }));
    assert.deepEqual(await overlay.evaluate(shownTexts), want({ ...partial, 'ov.not_in_game': '' }));

    // No strings at all: every caption shows its key.
    await overlay.poll(documentFixture({ strings: null }));
    assert.deepEqual(await overlay.evaluate(shownTexts), want({}));
  } finally {
    await overlay.close();
  }
});
