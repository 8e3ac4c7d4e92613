// Texts from the document reach the page as text, never as markup.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, element, documentFixture, openOverlay } = require('./harness.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

const MARKUP = [
  '<img src=x onerror=alert(1)>',
  '<img src=x onerror="window.__pwned=1">',
  '"><svg onload="window.__pwned=2">',
  '<script>window.__pwned=3</script>',
  '</div><iframe src="javascript:window.parent.__pwned=4"></iframe>',
];
const hostile = i => MARKUP[i % MARKUP.length];

function markupDocument() {
  const player = i => ({ name: hostile(i), race: hostile(i + 1), mmr: null, army: null, team: i, color: i, is_ai: false });
  return documentFixture({
    in_game: true,
    mode: hostile(0), realm: hostile(1), me: hostile(2), game_version: hostile(3),
    game_name: hostile(4), map_name: hostile(0),
    players: [player(0), player(1), player(2)],
    player_stats: { [hostile(0)]: { mmr: 1, rank: 1, league: 1, division: 1, wins: 1, losses: 1 } },
    h2h: { player: hostile(1), opponent: hostile(2), wins: 1, losses: 0, total: 1 },
    opponent_name: hostile(3),
    race_record: [[hostile(4), 1, 1]],
    chat: {
      ...documentFixture().chat, youtube_on: true, channel: hostile(0),
      messages: [{ id: hostile(1), user: hostile(2), color: hostile(3), text: hostile(4) }],
    },
    strings: Object.fromEntries(['ov.scoreboard', 'ov.heroes', 'ov.not_in_game', 'ov.waiting', 'ov.win_probability']
      .map((k, i) => [k, hostile(i)])),
    elements: [
      element('notes', { items: [hostile(0) + '\n' + hostile(1)], item_ms: 60000, item_gap_ms: 0, description: hostile(2) }),
      element('scoreboard', { description: hostile(3), accent: 'red;background:url(x)', text: hostile(4) }),
      element('clock', { description: hostile(1), scope: 'always' }),
      element(hostile(0), { x: 5 }),
    ],
  });
}

test('a document whose texts hold markup creates no element and runs nothing', async () => {
  const overlay = await openOverlay(browser);
  const dialogs = [];
  overlay.page.on('dialog', dialog => { dialogs.push(dialog.message()); dialog.dismiss(); });
  try {
    const census = () => ({
      elements: document.getElementsByTagName('*').length,
      images: document.images.length,
      foreign: document.querySelectorAll('svg, iframe, body script ~ script, img:not(#images_body img)').length,
      pwned: window.__pwned ?? null,
    });
    const before = await overlay.evaluate(census);
    overlay.serve(markupDocument());
    await overlay.advance(500);
    await overlay.advance(2000);
    assert.deepEqual(await overlay.evaluate(census), { ...before, pwned: null });
    assert.deepEqual(dialogs, []);

    // The texts are shown exactly as they came.
    const shown = await overlay.evaluate(() => ({
      note: document.getElementById('notes_body').textContent,
      tip: document.getElementById('scoreboard').getAttribute('data-tip'),
      caption: document.querySelector('[data-s="ov.scoreboard"]').textContent,
      title: document.getElementById('ng_title').textContent,
    }));
    assert.deepEqual(shown, {
      note: MARKUP[0] + '\n' + MARKUP[1],
      tip: MARKUP[3],
      caption: MARKUP[0],
      title: MARKUP[2],
    });
    // A colour text carrying other declarations sets no other property.
    assert.equal(await overlay.evaluate(() => document.getElementById('scoreboard').style.background), '');
  } finally {
    await overlay.close();
  }
});
