// Benchmark of the result effects: each scene plays once in real time at
// 1920x1080 in headless Chromium, and the intervals between animation frames
// are recorded meanwhile. Prints per scene its element count and the 95th
// percentile of the frame intervals, beside the same figure for the page with
// no effect, measured in the same run. TARVO_BENCH_QUICK=1 plays each for
// 1.2 s instead of 4 s. Scene names on the command line play only those.
'use strict';

const { launchBrowser, element, documentFixture, openOverlay } = require('./harness.js');

const SCENES = ['slash', 'fireworks', 'dragon', 'lanterns', 'seal', 'crackers', 'petals', 'shockwave', 'runes', 'blood',
  'crack', 'ashes'];
const PLAY_MS = process.env.TARVO_BENCH_QUICK ? 1200 : 4000;
const PLAYED = process.argv.length > 2 ? process.argv.slice(2) : SCENES;

// In the page: plays `kind` (none for the idle figure) and records frame intervals for `ms`.
function measure([kind, ms]) {
  return new Promise(resolve => {
    if (kind) playEffect(kind, true, ms + 1000, '');
    const nodes = document.querySelector('#result_fx .stage').getElementsByTagName('*').length;
    const gaps = [];
    let last = null;
    const start = performance.now();
    const frame = now => {
      if (last !== null) gaps.push(now - last);
      last = now;
      if (now - start < ms) return requestAnimationFrame(frame);
      gaps.sort((a, b) => a - b);
      resolve({ nodes, frames: gaps.length, p95: gaps[Math.min(gaps.length - 1, Math.round(0.95 * (gaps.length - 1)))] });
    };
    requestAnimationFrame(frame);
  });
}

async function main() {
  const browser = await launchBrowser();
  const rows = [];
  try {
    const doc = documentFixture({ in_game: true, elements: [element('clock', { x: 1700, y: 20 })] });
    const overlay = await openOverlay(browser, undefined, { fakeClock: false, viewport: { width: 1920, height: 1080 } });
    try {
      overlay.serve(doc);
      await new Promise(resolve => setTimeout(resolve, 600));
      rows.push(['(no effect)', await overlay.evaluate(measure, [null, PLAY_MS])]);
      for (const kind of PLAYED) rows.push([kind, await overlay.evaluate(measure, [kind, PLAY_MS])]);
    } finally {
      await overlay.close();
    }
  } finally {
    await browser.close();
  }
  const idle = rows[0][1].p95;
  console.log(`overlay effects at 1920x1080, ${PLAY_MS} ms each, headless Chromium (software compositing)`);
  console.log('scene        elements  frames  p95 frame ms  / idle');
  for (const [name, r] of rows) {
    console.log(`${name.padEnd(12)} ${String(r.nodes).padStart(8)} ${String(r.frames).padStart(7)} ` +
      `${r.p95.toFixed(2).padStart(13)}  ${(r.p95 / idle).toFixed(2).padStart(6)}`);
  }
}

main().catch(err => {
  console.error(err);
  process.exit(1);
});
