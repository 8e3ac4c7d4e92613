// Benchmark of a busy Twitch channel: 50 tagged PRIVMSG lines a second for
// 120 simulated seconds, sent through the fake Twitch socket while the page's
// fake clock moves 20 ms between two lines. The page's own handling of each
// line (from the socket's message event to the new box on the page) is timed
// inside the page with the real clock. Prints p50, p99 and the worst line, the
// most message boxes on screen, and the most of those not leaving (which the
// cap holds to max_messages).
// Run: node chat.bench.js; with TARVO_BENCH_QUICK=1 (scripts/test.sh) it runs
// 30 simulated seconds, which still outlast a message's 20 s lifetime.
'use strict';

const { launchBrowser } = require('./harness.js');
const { chatDocument, openChat, privmsg } = require('./chat_fixtures.js');

const LINES_PER_SECOND = 50;
const SECONDS = process.env.TARVO_BENCH_QUICK ? 30 : 120;
const MAX_MESSAGES = 12;
const ANIM_MS = 400;

// Line `i` of the chat: 200 viewers with their colours, texts of 5 to 200 characters.
function line(i) {
  const user = `viewer_${(i * 7919) % 200}`;
  const color = `#${((i * 2654435761) >>> 8).toString(16).padStart(6, '0').slice(0, 6)}`;
  const words = ['gg', 'nice', 'LUL', 'what a play', 'PogChamp', 'haha', 'blink into the base', 'rip', 'EZ Clap'];
  let text = '';
  for (let w = 0; text.length < 5 + (i * 37) % 196; w++) text += (text ? ' ' : '') + words[(i + w * 3) % words.length];
  return privmsg(user, text, {
    'badge-info': 'subscriber/14', badges: 'subscriber/12,premium/1', 'client-nonce': `n${i}`, color,
    'display-name': user.replace('viewer', 'Viewer'), emotes: i % 5 === 0 ? '25:0-4' : '', 'first-msg': '0',
    flags: '', id: `0f9a${i.toString(16).padStart(8, '0')}-1c2d-4e5f-8a9b-${i}`, mod: '0', 'returning-chatter': '0',
    'room-id': '12345678', subscriber: '1', 'tmi-sent-ts': String(1800000000000 + i * 20), turbo: '0',
    'user-id': String(100000 + (i * 7919) % 200), 'user-type': '',
  });
}

// In the page: times every message event of the socket with the real clock.
function instrument() {
  const realNow = () => globalThis.__pwClock.builtins.performance.now();
  const stats = { times: [], boxes: 0, staying: 0 };
  window.__chatBench = stats;
  const handle = chat.ws.onmessage;
  chat.ws.onmessage = event => {
    const start = realNow();
    handle(event);
    stats.times.push(realNow() - start);
    const shown = chatBox.children.length;
    const staying = chat.messages.length;
    if (shown > stats.boxes) stats.boxes = shown;
    if (staying > stats.staying) stats.staying = staying;
  };
}

function summary() {
  const { times, boxes, staying } = window.__chatBench;
  const sorted = [...times].sort((a, b) => a - b);
  const at = q => sorted[Math.min(sorted.length - 1, Math.round(q * (sorted.length - 1)))];
  const notLeaving = document.querySelectorAll('#chat .msg:not([class*="out-"])').length;
  return { lines: times.length, p50: at(0.5), p99: at(0.99), max: sorted[sorted.length - 1], boxes, staying, notLeaving };
}

async function main() {
  const browser = await launchBrowser();
  let figures;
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
        socket.send(line(i));
        await overlay.page.clock.runFor(step);
      }
      await overlay.idle();
      await overlay.waitFor(() => window.__chatBench.times.length, total);
      figures = await overlay.evaluate(summary);
      if (figures.lines !== total) throw new Error(`${figures.lines} of ${total} lines reached the page`);
    } finally {
      await overlay.close();
    }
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
}

main().catch(err => {
  console.error(err);
  process.exit(1);
});
