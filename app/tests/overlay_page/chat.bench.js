// Benchmark of a busy Twitch channel: 50 tagged PRIVMSG lines a second for
// 120 simulated seconds, sent through the fake Twitch socket while the page's
// fake clock moves 20 ms between two lines. The page's own handling of each
// line (from the socket's message event to the new box on the page) is timed
// inside the page with the real clock. Prints p50, p99 and the worst line, the
// most message boxes on screen, and the most of those not leaving (which the
// cap holds to max_messages).
// Then two bursts on the real clock: one document relaying 5,000 new messages
// over a full panel, and 10,000 lines sent within one second in 200 socket
// frames. Prints for each the longest gap between two animation frames, the
// longest task, the most boxes on screen and how long after the burst the
// boxes were back to the cap.
// Run: node chat.bench.js; with TARVO_BENCH_QUICK=1 (scripts/test.sh) it runs
// 30 simulated seconds, which still outlast a message's 20 s lifetime.
'use strict';

const { launchBrowser } = require('./harness.js');
const { chatDocument, openChat, busyLine, relayBurst, twitchBurst } = require('./chat_fixtures.js');

const LINES_PER_SECOND = 50;
const SECONDS = process.env.TARVO_BENCH_QUICK ? 30 : 120;
const MAX_MESSAGES = 12;
const ANIM_MS = 400;

// In the page: times every message event of the socket with the real clock.
function instrument() {
  const realNow = () => globalThis.__pwClock.builtins.performance.now();
  const stats = { times: [], boxes: 0, staying: 0 };
  window.__chatBench = stats;
  const handle = chat.ws.onmessage;
  chat.ws.onmessage = event => {
    const start = realNow();
    handle(event);
    // After the page's own microtask, which makes the new boxes.
    queueMicrotask(() => {
      stats.times.push(realNow() - start);
      const shown = chatBox.children.length;
      const staying = chat.messages.length;
      if (shown > stats.boxes) stats.boxes = shown;
      if (staying > stats.staying) stats.staying = staying;
    });
  };
}

function summary() {
  const { times, boxes, staying } = window.__chatBench;
  const sorted = [...times].sort((a, b) => a - b);
  const at = q => sorted[Math.min(sorted.length - 1, Math.round(q * (sorted.length - 1)))];
  const notLeaving = document.querySelectorAll('#chat .msg:not([class*="out-"])').length;
  return { lines: times.length, p50: at(0.5), p99: at(0.99), max: sorted[sorted.length - 1], boxes, staying, notLeaving };
}

const BURST_GIVE_UP_MS = 120000;

async function bursts(browser) {
  const relay = await relayBurst(browser, { count: 5000, max: MAX_MESSAGES, giveUpMs: BURST_GIVE_UP_MS });
  const lines = Array.from({ length: 10000 }, (_, i) => busyLine(i));
  const twitch = await twitchBurst(browser,
    { lines, ms: 1000, frames: 200, max: MAX_MESSAGES, giveUpMs: BURST_GIVE_UP_MS });
  return [['5,000 relayed in one document', relay], [`10,000 Twitch lines sent in ${twitch.sentMs} ms`, twitch]];
}

async function main() {
  const browser = await launchBrowser();
  let figures, burstFigures;
  try {
    const doc = chatDocument({
      twitch_on: true, channel: 'busychannel', message_ms: 20000, max_messages: MAX_MESSAGES, anim_ms: ANIM_MS,
    });
    const overlay = await openChat(browser, doc, { isolated: true });
    try {
      const socket = await overlay.twitch.socket(1);
      await overlay.twitch.sentBy(socket, 3);
      await overlay.evaluate(instrument);
      const total = LINES_PER_SECOND * SECONDS;
      const step = 1000 / LINES_PER_SECOND;
      for (let i = 0; i < total; i++) {
        socket.send(busyLine(i));
        await overlay.page.clock.runFor(step);
      }
      await overlay.idle();
      await overlay.waitFor(() => window.__chatBench.times.length, total);
      figures = await overlay.evaluate(summary);
      if (figures.lines !== total) throw new Error(`${figures.lines} of ${total} lines reached the page`);
    } finally {
      await overlay.close();
    }
    burstFigures = await bursts(browser);
  } finally {
    await browser.close();
  }
  const ms = v => v.toFixed(3);
  console.log(`overlay page chat, ${LINES_PER_SECOND} PRIVMSG lines/s for ${SECONDS} simulated s ` +
    `(max_messages ${MAX_MESSAGES}, anim_ms ${ANIM_MS}), timed in headless Chromium`);
  console.log(`lines ${figures.lines}  per line: p50 ${ms(figures.p50)} ms  p99 ${ms(figures.p99)} ms  ` +
    `worst ${ms(figures.max)} ms`);
  console.log(`boxes on screen: most ${figures.boxes}, most not leaving ${figures.staying} ` +
    `(cap ${MAX_MESSAGES}); not leaving at the end ${figures.notLeaving}`);
  console.log(`bursts on the real clock (max_messages ${MAX_MESSAGES}): longest frame gap and task, most boxes, ` +
    'back to the cap after');
  for (const [name, b] of burstFigures) {
    console.log(`${name.padEnd(40)} gap ${b.gap.toFixed(0).padStart(6)} ms  task ${b.task.toFixed(0).padStart(6)} ms  ` +
      `boxes ${String(b.boxes).padStart(5)}  back ${b.settle === Infinity ? 'never' : b.settle.toFixed(0) + ' ms'}`);
  }
}

main().catch(err => {
  console.error(err);
  process.exit(1);
});
