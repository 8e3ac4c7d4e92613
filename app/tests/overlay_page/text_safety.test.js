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

// The document with every text from outside given by `text(i)`.
function markupDocument(text) {
  const thing = i => ({ id: text(i), name: text(i + 1) });
  const army = {
    apm: 100, workers: 3, gold: 1, lumber: 2, food_used: 3, food_cap: 4,
    units: [{ ...thing(0), count: 2 }, { id: text(1), name: null, count: 1 }],
    heroes: [{ ...thing(2), level: 2, experience: 10, skills: [{ ...thing(3), count: 1 }], items: [{ ...thing(4), charges: 1 }] }],
    upgrades: [{ ...thing(1), count: 2 }],
  };
  const player = i => ({ name: text(i), race: text(i + 1), mmr: 1500, army, team: i, color: i, is_ai: false });
  return documentFixture({
    in_game: true,
    mode: text(0), realm: text(1), me: text(2), game_version: text(3),
    game_name: text(4), map_name: text(0),
    players: [player(0), player(1), player(2)],
    player_stats: { [text(0)]: { mmr: 1, rank: 1, league: 1, division: 1, wins: 1, losses: 1 } },
    h2h: { player: text(1), opponent: text(2), wins: 1, losses: 0, total: 1 },
    opponent_name: text(3), opponent_form: [true],
    race_record: [[text(4), 1, 1]],
    chat: {
      ...documentFixture().chat, youtube_on: true, channel: text(0),
      messages: [{ id: text(1), user: text(2), color: text(3), text: text(4) }],
    },
    strings: Object.fromEntries(['ov.scoreboard', 'ov.heroes', 'ov.not_in_game', 'ov.waiting', 'ov.win_probability',
      'ov.vs', 'ov.computer', 'ov.workers', 'ov.rank', 'ov.your_team', 'ov.team', 'ov.versus']
      .map((k, i) => [k, text(i)])),
    elements: [
      element('notes', { items: [text(0) + '\n' + text(1)], item_ms: 60000, item_gap_ms: 0, description: text(2) }),
      element('scoreboard', { description: text(3), accent: 'red;background:url(x)', text: text(4) }),
      element('clock', { description: text(1), scope: 'always' }),
      element(text(0), { x: 5 }),
      element('result_fx', { fx_win: 'seal', item_ms: 60000, caption_win: text(1) }),
    ],
    fx_test: { token: 1, won: true, age_ms: 0 },
  });
}

// The page's elements as tag and class, its images and whether anything ran.
function census() {
  return {
    elements: [...document.body.getElementsByTagName('*')].map(n => n.localName + '.' + n.getAttribute('class')),
    images: document.images.length,
    foreign: document.querySelectorAll('iframe, body script ~ script, img:not(#images_body img, img.ic)').length,
    pwned: window.__pwned ?? null,
  };
}

async function drawn(doc, icons) {
  const overlay = await openOverlay(browser);
  const dialogs = [];
  overlay.page.on('dialog', dialog => { dialogs.push(dialog.message()); dialog.dismiss(); });
  for (const id of icons) overlay.icons.add(id);
  overlay.serve(doc);
  await overlay.advance(500);
  await overlay.advance(2000);
  return { overlay, dialogs };
}

test('a document whose texts hold markup creates no element and runs nothing', async () => {
  const plain = await drawn(markupDocument(i => `plain ${i % MARKUP.length}`), MARKUP.map((_, i) => `plain ${i}`));
  const marked = await drawn(markupDocument(hostile), MARKUP);
  const { overlay } = marked;
  try {
    const want = await plain.overlay.evaluate(census);
    assert.equal(want.pwned, null);
    assert.ok(want.elements.length > 100, 'the panels are drawn');
    assert.deepEqual(await overlay.evaluate(census), want);
    assert.deepEqual(marked.dialogs, []);

    // The texts are shown exactly as they came.
    const shown = await overlay.evaluate(() => {
      const text = sel => document.querySelector(sel).textContent;
      return {
        note: text('#notes_body'),
        tip: document.getElementById('scoreboard').getAttribute('data-tip'),
        caption: text('[data-s="ov.scoreboard"]'),
        title: text('#ng_title'),
        name: text('#players .name'),
        race: text('#players .race'),
        map: text('#map'),
        mode: text('#mode'),
        ticker: text('#ticker'),
        h2h: text('#h2h_body .row'),
        opponent: text('#opponent_form_body .oname'),
        raceRecord: text('#race_record_body .race'),
        unit: [document.querySelector('#units_body .unit').title, text('#units_body .unit')],
        icon: document.querySelector('#units_body .unit img').getAttribute('src'),
        workers: text('#players .workers'),
        seal: text('#result_fx .seal-stone'),
      };
    });
    assert.deepEqual(shown, {
      note: MARKUP[0] + '\n' + MARKUP[1],
      tip: MARKUP[3],
      caption: MARKUP[0],
      title: MARKUP[2],
      name: MARKUP[0],
      race: MARKUP[1],
      map: MARKUP[0],
      mode: MARKUP[0] + ' · ' + MARKUP[4],
      ticker: 'Warcraft III ' + MARKUP[3],
      h2h: MARKUP[1] + ' ' + MARKUP[0] + ' ' + MARKUP[2],  // ov.vs is the sixth string
      opponent: MARKUP[3],
      raceRecord: MARKUP[4],
      unit: [MARKUP[0], MARKUP[1] + ' ×2'],
      icon: '/overlay/icon/' + encodeURIComponent(MARKUP[0]),
      workers: MARKUP[2] + ' 3',  // ov.workers is the eighth string
      seal: MARKUP[1],
    });
    // A colour text carrying other declarations sets no other property.
    assert.equal(await overlay.evaluate(() => document.getElementById('scoreboard').style.background), '');
  } finally {
    await overlay.close();
    await plain.overlay.close();
  }
});

// Where each word of the text under `selector` is drawn, in the order of the
// text: the word, its left edge and its line. Direction marks are no words.
function wordPlaces(selector) {
  const places = [];
  const walker = document.createTreeWalker(document.querySelector(selector), NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    for (const word of node.data.matchAll(/[^\s\u202e]+/g)) {
      const range = document.createRange();
      range.setStart(node, word.index);
      range.setEnd(node, word.index + word[0].length);
      const box = range.getBoundingClientRect();
      places.push([word[0], Math.round(box.left), Math.round(box.top)]);
    }
  }
  return places;
}

test('a name ending in an RTL override turns no text around it: chat authors and head-to-head names', async () => {
  const RLO = '\u202e';
  const documentWith = (suffix, total) => documentFixture({
    h2h: { player: 'Alice' + suffix, opponent: 'Bob' + suffix, wins: 2, losses: 1, total },
    chat: {
      ...documentFixture().chat, youtube_on: true,
      messages: [{ id: 'm1', user: 'viewer' + suffix, color: '', text: 'Grubby plays well tonight' }],
    },
    strings: { 'ov.vs': 'vs.' },
    elements: [element('h2h', { x: 10, y: 10 }), element('chat', { x: 10, y: 200 })],
  });
  const places = async suffix => {
    const overlay = await openOverlay(browser, documentWith(suffix, 3));
    try {
      await overlay.advance(1000);
      const row = await overlay.evaluate(wordPlaces, '#h2h_body .row');
      const message = await overlay.evaluate(wordPlaces, '#chat .msg');
      await overlay.poll(documentWith(suffix, 0));
      return { row, message, none: await overlay.evaluate(wordPlaces, '#h2h_body .empty') };
    } finally {
      await overlay.close();
    }
  };
  const plain = await places('');
  // The words run left to right on one line, as written.
  for (const [name, words] of Object.entries(plain)) {
    assert.ok(words.every(([, left, top], i) => top === words[0][2] && (i === 0 || left > words[i - 1][1])),
      `${name}: ${JSON.stringify(words)}`);
  }
  assert.deepEqual(plain.message.map(w => w[0]), ['viewer', 'Grubby', 'plays', 'well', 'tonight']);
  assert.deepEqual(plain.row.map(w => w[0]), ['Alice', 'vs.', 'Bob']);
  assert.deepEqual(plain.none.map(w => w[0]), ['ov.h2h_none:', 'Alice', 'vs', 'Bob']);
  // The override is invisible and ends with the name: every word where it was.
  assert.deepEqual(await places(RLO), plain);
});
