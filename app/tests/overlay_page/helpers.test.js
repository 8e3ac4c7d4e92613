// The helpers that the panels share: S, esc, mm, slotColor, setEmpty, hexToRgba.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, documentFixture, openOverlay } = require('./harness.js');

let browser, overlay;
before(async () => {
  browser = await launchBrowser();
  overlay = await openOverlay(browser, documentFixture({ strings: { 'ov.vs': 'vs', 'ov.team': '', 'ov.rank': null } }));
});
after(async () => {
  await overlay.close();
  await browser.close();
});

async function table(fn, cases) {
  const got = await overlay.evaluate(([name, inputs]) => inputs.map(args => window[name](...args)), [fn, cases.map(c => c[0])]);
  cases.forEach(([args, want], i) => assert.equal(got[i], want, `${fn}(${JSON.stringify(args)})`));
}

test('S: the translation, else the key', () => table('S', [
  [['ov.vs'], 'vs'],
  [['ov.team'], 'ov.team'],
  [['ov.rank'], 'ov.rank'],
  [['ov.missing'], 'ov.missing'],
]));

test('esc: ampersand, angle brackets and double quotes', () => table('esc', [
  [['<img src="x" onerror=alert(1)>&'], '&lt;img src=&quot;x&quot; onerror=alert(1)&gt;&amp;'],
  [["it's fine"], "it's fine"],
  [['&amp;'], '&amp;amp;'],
  [[undefined], ''],
  [[null], ''],
  [[42], '42'],
]));

test('mm: minutes and seconds', () => table('mm', [
  [[0], '00:00'],
  [[undefined], '00:00'],
  [[null], '00:00'],
  [[999], '00:00'],
  [[65000], '01:05'],
  [[59999], '00:59'],
  [[3599999], '59:59'],
  [[6000000], '100:00'],
  [[-5000], '00:00'],
]));

test('slotColor: the game colours, grey outside 0..23', () => table('slotColor', [
  [[0], '#FF0303'], [[1], '#0042FF'], [[7], '#E55BB0'], [[8], '#959697'], [[12], '#9B0000'],
  [[16], '#EBCD87'], [[20], '#282828'], [[23], '#A46F33'],
  [[24], '#959697'], [[-1], '#959697'], [[2.5], '#959697'], [[undefined], '#959697'], [['3'], '#959697'],
]));

test('hexToRgba: six hex digits, else the panel colour', () => table('hexToRgba', [
  [['#0a0d13', 0.72], 'rgba(10,13,19,0.72)'],
  [['ff8000', 1], 'rgba(255,128,0,1)'],
  [['#FFFFFF', 0], 'rgba(255,255,255,0)'],
  [['#fff', 0.5], 'rgba(10,13,19,0.5)'],
  [['##ff8000', 0.5], 'rgba(10,13,19,0.5)'],
  [['red', 0.5], 'rgba(10,13,19,0.5)'],
  [[undefined, 0.5], 'rgba(10,13,19,0.5)'],
]));

test('setEmpty: one italic line holding the message as text', async () => {
  const result = await overlay.evaluate(() => {
    const body = document.getElementById('h2h_body');
    body.innerHTML = '<div>old</div><div>rows</div>';
    setEmpty('h2h_body', '<b>no games</b>');
    setEmpty('no_such_body', 'ignored');
    const line = body.firstElementChild;
    return { count: body.childNodes.length, cls: line.className, text: line.textContent, bold: body.querySelector('b') !== null,
             italic: getComputedStyle(line).fontStyle, opacity: getComputedStyle(line).opacity, size: getComputedStyle(line).fontSize };
  });
  assert.deepEqual(result, { count: 1, cls: 'empty', text: '<b>no games</b>', bold: false, italic: 'italic', opacity: '0.45', size: '12px' });
});
