// Benchmark of the page's apply: an idle, a 1v1 and a 4v4 observed document
// with full armies, 1,200 polls each, timed inside the page. Each poll gets a
// document that moved on like a live game (clock, resources, APM, some unit
// counts), parsed before the timer starts, as a poll's answer would be.
// Prints p50 and p99 of apply alone and of apply with the style and layout
// it causes, and the page's element count after the first and the last poll.
// Run: node apply.bench.js (TARVO_BENCH_QUICK=1 changes nothing but the header).
'use strict';

const { launchBrowser, documentFixture, openOverlay } = require('./harness.js');
const { panelElements, observedMatch } = require('./match_fixtures.js');

const POLLS = 1200;
const VARIANTS = 20;

// The document of poll `i`: a live game goes on between two polls.
function moved(doc, i) {
  const next = structuredClone(doc);
  next.clock_ms += 500 * i;
  for (const [p, player] of next.players.entries()) {
    const army = player.army;
    if (!army) continue;
    army.gold += (i * 37 + p) % 90;
    army.lumber += (i * 11) % 40;
    army.apm = 180 + (i * 13 + p) % 60;
    army.units[0].count = 10 + (i % 4);
    army.heroes[0].experience += 10 * i;
  }
  return next;
}

const DOCUMENTS = [
  ['idle', documentFixture({ elements: panelElements() })],
  ['1v1 observed', observedMatch(2)],
  ['4v4 observed', observedMatch(8)],
];

// In the page: applies each text of `texts` in turn, `polls` times.
function run({ texts, polls, layout }) {
  const times = [];
  let first = 0;
  for (let i = 0; i < polls; i++) {
    const doc = JSON.parse(texts[i % texts.length]);
    const start = performance.now();
    apply(doc);
    if (layout) void document.body.offsetHeight;
    times.push(performance.now() - start);
    if (i === 0) first = document.getElementsByTagName('*').length;
  }
  times.sort((a, b) => a - b);
  const at = q => times[Math.min(times.length - 1, Math.round(q * (times.length - 1)))];
  return { p50: at(0.5), p99: at(0.99), first, last: document.getElementsByTagName('*').length };
}

async function main() {
  const browser = await launchBrowser();
  const rows = [];
  try {
    for (const [name, doc] of DOCUMENTS) {
      const texts = Array.from({ length: VARIANTS }, (_, i) => JSON.stringify(moved(doc, i)));
      const figures = {};
      for (const layout of [false, true]) {
        // A fresh page for each run; its own polls fail, so only the benchmark applies.
        const overlay = await openOverlay(browser, undefined, { fakeClock: false, isolated: true });
        try {
          figures[layout] = await overlay.evaluate(run, { texts, polls: POLLS, layout });
        } finally {
          await overlay.close();
        }
      }
      rows.push([name, figures[false], figures[true], texts[0].length]);
    }
  } finally {
    await browser.close();
  }
  const ms = v => v.toFixed(3).padStart(8);
  console.log(`overlay page apply, ${POLLS} polls per document, timed in headless Chromium`);
  console.log('document       bytes   p50 ms   p99 ms | +layout p50   p99 ms | elements first  after');
  for (const [name, plain, laid, bytes] of rows) {
    console.log(`${name.padEnd(13)} ${String(bytes).padStart(6)} ${ms(plain.p50)} ${ms(plain.p99)} |  ${ms(laid.p50)} ${ms(laid.p99)} | ` +
      `${String(plain.first).padStart(14)} ${String(plain.last).padStart(6)}`);
  }
}

main().catch(err => {
  console.error(err);
  process.exit(1);
});
