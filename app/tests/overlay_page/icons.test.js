// Icons of the army chips, and polls that change nothing or little.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, documentFixture, openOverlay } = require('./harness.js');
const { panelElements, observedMatch } = require('./match_fixtures.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

function unitsDocument(units, clock_ms = 0) {
  const army = { apm: null, workers: 0, units, heroes: [], upgrades: [], gold: null, lumber: null, food_used: null, food_cap: null };
  return documentFixture({
    in_game: true, clock_ms, elements: panelElements(),
    players: [{ name: 'a#1', race: 'Orc', mmr: null, army, team: 0, color: 0, is_ai: false }],
  });
}

const chips = () => [...document.querySelectorAll('#units_body .unit')].map(c => ({
  text: c.textContent,
  icon: c.querySelector('img') && [c.querySelector('img').getAttribute('src'), c.querySelector('img').className,
    c.querySelector('img').getAttribute('alt'), c.querySelector('img').naturalWidth],
}));

test('an icon that fails leaves no image; the id in the address is encoded', async () => {
  const units = [{ id: 'ogru', name: 'Grunt', count: 2 }, { id: 'a b/c?#%', name: 'Odd', count: 1 }, { id: 'gone', name: 'Gone', count: 1 }];
  const overlay = await openOverlay(browser);
  overlay.icons.add('ogru');
  overlay.icons.add('a b/c?#%');
  try {
    await overlay.poll(unitsDocument(units));
    const loaded = () => [...document.querySelectorAll('#units_body img')].every(i => i.complete);
    assert.equal(await overlay.waitFor(() => document.querySelectorAll('#units_body img').length, 2), 2);
    assert.equal(await overlay.waitFor(loaded, true), true);
    assert.deepEqual(await overlay.evaluate(chips), [
      { text: 'Grunt ×2', icon: ['/overlay/icon/ogru', 'ic', '', 16] },
      { text: 'Odd ×1', icon: ['/overlay/icon/a%20b%2Fc%3F%23%25', 'ic', '', 16] },
      { text: 'Gone ×1', icon: null },
    ]);
    assert.deepEqual([...overlay.iconRequests].sort(),
      ['/overlay/icon/a%20b%2Fc%3F%23%25', '/overlay/icon/gone', '/overlay/icon/ogru']);

    // A redraw does not ask again for the icon that failed ...
    await overlay.poll(unitsDocument(units.map(u => ({ ...u, count: u.count + 1 }))));
    assert.equal(overlay.iconRequests.length, 3);
    assert.equal(await overlay.evaluate(() => document.querySelectorAll('#units_body img').length), 2);
    // ... until a while has passed: the icon set may have been loaded since.
    overlay.icons.add('gone');
    await overlay.advance(30000);
    await overlay.poll(unitsDocument(units));
    assert.equal(await overlay.waitFor(() => document.querySelectorAll('#units_body img').length, 3), 3);
    assert.deepEqual(overlay.iconRequests.slice(3), ['/overlay/icon/gone']);
  } finally {
    await overlay.close();
  }
});

function observeMutations() {
  window.mutations = [];
  new MutationObserver(records => {
    for (const r of records) {
      const target = r.target.nodeType === Node.TEXT_NODE ? r.target.parentNode : r.target;
      window.mutations.push(`${r.type} ${target.id || target.className} ${r.attributeName || ''}`.trim());
    }
  }).observe(document.body, { subtree: true, attributes: true, childList: true, characterData: true });
}

test('twenty equal 4v4 documents change nothing and load no icon again; a new gold count writes one text', async () => {
  const doc = observedMatch(8);
  const overlay = await openOverlay(browser, doc);
  overlay.icons.add('hfoo');
  try {
    await overlay.advance(100);
    assert.equal(await overlay.iconsSettled(), true);
    const firstRequests = overlay.iconRequests.length;
    assert.ok(firstRequests > 0);
    await overlay.evaluate(observeMutations);
    for (let i = 0; i < 20; i++) await overlay.poll(doc);
    assert.deepEqual(await overlay.evaluate(() => window.mutations), []);
    assert.equal(overlay.iconRequests.length, firstRequests);

    const richer = structuredClone(doc);
    richer.players[2].army.gold = 4321;
    await overlay.poll(richer);
    assert.deepEqual(await overlay.evaluate(() => window.mutations), ['characterData gold']);
    assert.equal(overlay.iconRequests.length, firstRequests);

    // A unit type that dies out takes one chip away in each panel that lists it.
    await overlay.evaluate(() => { window.mutations = []; });
    const fewer = structuredClone(richer);
    fewer.players[0].army.units.splice(1, 1);
    await overlay.poll(fewer);
    assert.deepEqual(await overlay.evaluate(() => window.mutations), ['childList army']);
    assert.equal(overlay.iconRequests.length, firstRequests);
  } finally {
    await overlay.close();
  }
});
