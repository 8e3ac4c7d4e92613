// Rotation of the "notes" and "images" elements, computed from the wall clock.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { T0, launchBrowser, element, documentFixture, openOverlay } = require('./harness.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

function notesState() {
  const box = document.getElementById('notes');
  return [document.getElementById('notes_body').textContent, !box.classList.contains('gone')];
}

test('three notes of 2000 ms with 1000 ms gaps take turns, also while the server answers 404', async () => {
  const notes = ['first note', 'second note', 'third note'];
  const doc = documentFixture({ elements: [element('notes', { items: notes, item_ms: 2000, item_gap_ms: 1000 })] });
  const overlay = await openOverlay(browser, doc, { time: T0 }); // T0 is a multiple of 9000
  try {
    overlay.serveRaw(404, '');
    // [ms after T0, note loaded, element shown]
    const table = [
      [0, 0, true], [1900, 0, true], [2000, 0, false], [2900, 0, false], [3000, 1, true],
      [4900, 1, true], [5000, 1, false], [6000, 2, true], [8000, 2, false], [9000, 0, true], [12000, 1, true],
    ];
    let at = 0;
    for (const [when, index, shown] of table) {
      await overlay.advance(when - at);
      at = when;
      assert.deepEqual(await overlay.evaluate(notesState), [notes[index], shown], `at ${when} ms`);
    }
    assert.equal(await overlay.evaluate(() => Date.now()), T0 + 12000);
  } finally {
    await overlay.close();
  }
});

test('rotorAt: item_ms below 500 counts as 500, a negative or missing gap as 0', async () => {
  const overlay = await openOverlay(browser);
  try {
    const cases = [
      // [items, item_ms, gap_ms, now] -> [index, into, show]
      [['a', 'b'], 200, 0, 0, [0, 0, 500]],
      [['a', 'b'], 200, 0, 499, [0, 499, 500]],
      [['a', 'b'], 200, 0, 500, [1, 0, 500]],
      [['a', 'b'], 200, 0, 1000, [0, 0, 500]],
      [['a', 'b'], 1000, -300, 1000, [1, 0, 1000]],
      [['a', 'b'], 1000, null, 1500, [1, 500, 1000]],
      [['a', 'b'], 1000, undefined, 2250, [0, 250, 1000]],
      [['a', 'b'], 1000.9, 0.7, 1000, [1, 0, 1000]],
      [['a', 'b', 'c'], 2000, 1000, 7500, [2, 1500, 2000]],
      [['a', 'b', 'c'], 2000, 1000, 5000, [1, 2000, 2000]],
      [['a'], null, null, 123456, [0, 456, 500]],
    ];
    for (const [items, itemMs, gapMs, now, want] of cases) {
      const got = await overlay.evaluate(([i, s, g, n]) => {
        const r = rotorAt(i, s, g, n);
        return [r.item, r.index, r.into, r.show];
      }, [items, itemMs, gapMs, now]);
      assert.deepEqual(got, [items[want[0]], ...want], JSON.stringify([items, itemMs, gapMs, now]));
    }
    assert.equal(await overlay.evaluate(() => rotorAt([], 1000, 0, 5)), null);
    assert.equal(await overlay.evaluate(() => rotorAt(undefined, 1000, 0, 5)), null);
  } finally {
    await overlay.close();
  }
});

test('images rotate in place with no gap; an image is reloaded only when its index changes', async () => {
  const items = ['/overlay/image/0', '/overlay/image/1', '/overlay/image/2'];
  const doc = documentFixture({ elements: [element('images', { items, item_ms: 1000, item_gap_ms: 0 })] });
  const overlay = await openOverlay(browser, doc, { time: T0 });
  try {
    const image = () => {
      const imgs = document.querySelectorAll('#images_body img');
      const img = imgs[0];
      const same = window.lastImg === img;
      window.lastImg = img;
      return { count: imgs.length, src: img.getAttribute('src'), alt: img.getAttribute('alt'), same };
    };
    await overlay.evaluate(() => {
      window.classWrites = 0;
      new MutationObserver(r => { window.classWrites += r.length; })
        .observe(document.getElementById('images'), { attributes: true, attributeFilter: ['class'] });
    });
    await overlay.advance(100);
    assert.deepEqual(await overlay.evaluate(image), { count: 1, src: items[0], alt: '', same: false });
    await overlay.advance(800);
    assert.deepEqual(await overlay.evaluate(image), { count: 1, src: items[0], alt: '', same: true });
    await overlay.advance(100);
    assert.deepEqual(await overlay.evaluate(image), { count: 1, src: items[1], alt: '', same: false });
    await overlay.advance(2000);
    assert.deepEqual(await overlay.evaluate(image), { count: 1, src: items[0], alt: '', same: false });
    // The element stayed up throughout (its enter class came off once).
    assert.equal(await overlay.evaluate(() => window.classWrites), 1);
    assert.equal(await overlay.evaluate(() => document.getElementById('images').className), 'el plain anim');
  } finally {
    await overlay.close();
  }
});

test('a rotating element without items is hidden; an edited note is shown at once', async () => {
  const withNotes = items => documentFixture({ elements: [element('notes', { items, item_ms: 60000, item_gap_ms: 0 })] });
  const overlay = await openOverlay(browser, withNotes([]));
  try {
    assert.deepEqual(await overlay.evaluate(notesState), ['', false]);
    await overlay.poll(withNotes(['Tonight: ladder']));
    assert.deepEqual(await overlay.evaluate(notesState), ['Tonight: ladder', true]);
    await overlay.poll(withNotes(['Tonight: ladder, then replays']));
    assert.deepEqual(await overlay.evaluate(notesState), ['Tonight: ladder, then replays', true]);
    await overlay.poll(withNotes([]));
    assert.equal((await overlay.evaluate(notesState))[1], false);
  } finally {
    await overlay.close();
  }
});
