// The page as embedded: its bytes, its markup in order, and what it shows
// before any document arrives.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { PAGE_SOURCE, launchBrowser, pageBytes, openOverlay } = require('./harness.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

test('the program embeds overlay.html byte for byte', { skip: !process.env.OVERLAY_PAGE_PRINTER && 'not run by CTest' }, () => {
  assert.ok(pageBytes().equals(fs.readFileSync(PAGE_SOURCE)));
});

test('the page is self-contained', () => {
  const html = pageBytes().toString('utf8');
  assert.match(html, /^<!DOCTYPE html>/);
  assert.doesNotMatch(html, /<link\b/i);
  assert.doesNotMatch(html, /<script\b[^>]*\bsrc=/i);
  assert.doesNotMatch(html, /@import|url\(/i);
});

test('element boxes in document order with their classes and bodies', async () => {
  const overlay = await openOverlay(browser);
  try {
    const top = await overlay.evaluate(() =>
      [...document.body.children].filter(n => n.tagName !== 'SCRIPT').map(n => [n.id, n.className]));
    assert.deepEqual(top, [
      ['no_game', 'el'],
      ['match_panel', 'el panel'],
      ['scoreboard', 'el panel plain'],
      ['hero_panel', 'el panel plain'],
      ['units_panel', 'el panel plain'],
      ['apm_panel', 'el panel plain'],
      ['scouting', 'el panel plain'],
      ['h2h', 'el panel plain'],
      ['form', 'el panel plain'],
      ['result_screen', 'el panel plain'],
      ['result_fx', 'fx'],
      ['opponent_form', 'el panel'],
      ['mmr_curve', 'el panel'],
      ['streak', 'el panel plain'],
      ['race_record', 'el panel'],
      ['notes', 'el panel plain'],
      ['images', 'el plain'],
      ['win_probability', 'el'],
      ['chat', 'el'],
      ['ticker', 'el'],
      ['clock', 'el'],
      ['signature', 'el'],
      ['website', 'el'],
    ]);

    // Each box's caption key and body ids, in order inside the box.
    const inside = await overlay.evaluate(() => Object.fromEntries(
      [...document.querySelectorAll('body > .el')].map(box => [box.id, {
        captions: [...box.querySelectorAll('[data-s]')].map(n => n.dataset.s),
        ids: [...box.querySelectorAll('[id]')].map(n => n.id),
      }])));
    const expected = {
      no_game: [[], ['ng_title', 'ng_sub']],
      match_panel: [[], ['players', 'map', 'mode']],
      scoreboard: [['ov.scoreboard'], ['scoreboard_body']],
      hero_panel: [['ov.heroes'], ['hero_body']],
      units_panel: [['ov.units'], ['units_body']],
      apm_panel: [['ov.apm'], ['apm_body']],
      scouting: [['ov.opponents'], ['scouting_body']],
      h2h: [['ov.h2h'], ['h2h_body']],
      form: [['ov.today'], ['form_body']],
      result_screen: [['ov.result'], ['result_body']],
      opponent_form: [['ov.opponent_form'], ['opponent_form_body']],
      mmr_curve: [['ov.mmr_curve'], ['mmr_curve_body']],
      streak: [[], ['streak_body']],
      race_record: [['ov.race_record'], ['race_record_body']],
      notes: [[], ['notes_body']],
      images: [[], ['images_body']],
      win_probability: [['ov.win_probability'], ['wp_pct', 'wp_fill']],
      chat: [[], []],
      ticker: [[], []],
      clock: [[], []],
      signature: [[], []],
      website: [[], []],
    };
    for (const [id, [captions, ids]] of Object.entries(expected)) {
      assert.deepEqual(inside[id], { captions, ids }, id);
    }
    const lists = await overlay.evaluate(() => [...document.querySelectorAll('.plist')].map(n => n.id));
    assert.deepEqual(lists, ['hero_body', 'units_body', 'apm_body']);
    assert.equal(await overlay.evaluate(() => document.querySelector('#result_fx > .stage').childElementCount), 0);
  } finally {
    await overlay.close();
  }
});

test('until a document arrives the markup shows its fallback texts', async () => {
  const overlay = await openOverlay(browser); // the first poll fails
  try {
    const texts = await overlay.evaluate(() => Object.fromEntries(
      ['ng_title', 'ng_sub', 'wp_pct', 'ticker', 'clock', 'signature', 'website']
        .map(id => [id, document.getElementById(id).textContent])
        .concat([...document.querySelectorAll('[data-s]')].map(n => [n.dataset.s, n.textContent]))));
    assert.deepEqual(texts, {
      ng_title: 'Not in a game',
      ng_sub: 'waiting for Warcraft III…',
      wp_pct: '–',
      ticker: '',
      clock: '00:00',
      signature: 'tarvo',
      website: 'tarvo.app',
      'ov.scoreboard': 'Scoreboard',
      'ov.heroes': 'Heroes',
      'ov.units': 'Units',
      'ov.apm': 'APM',
      'ov.opponents': 'Opponents',
      'ov.h2h': 'Head to head',
      'ov.today': 'Today',
      'ov.result': 'Result',
      'ov.opponent_form': 'Form',
      'ov.mmr_curve': 'MMR',
      'ov.race_record': 'vs race',
      'ov.win_probability': 'WIN PROBABILITY',
    });
    // The effect layer is not displayed and nothing was fetched but the data.
    assert.equal(await overlay.evaluate(() => getComputedStyle(document.getElementById('result_fx')).display), 'none');
    assert.deepEqual(overlay.otherRequests, []);
    assert.equal(overlay.dataRequests, 1);
  } finally {
    await overlay.close();
  }
});
