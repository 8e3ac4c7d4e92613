// Bursts of chat at the scale that froze the page: one document relaying
// 5,000 new messages, and a Twitch socket sending 10,000 lines in one second.
// The page runs on the real clock, so its frames, timers and transitions run
// as in the browser source; every animation frame notes the gap since the
// last one and the message boxes on screen.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, openOverlay } = require('./harness.js');
const {
  chatDocument, busyLine, shownUsers, watchFrames, countLines, settleBoxes, flood,
} = require('./chat_fixtures.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

const MAX_MESSAGES = 12;
const ANIM_MS = 400;
const LONGEST_GAP_MS = 250;   // the longest the page may go without a frame
const SETTLE_MS = 2000;       // by then the boxes are back to the cap
// Boxes that entered between two bursts of lines and leave with their exit.
const FEW = 6;

const message = i => ({ id: `m${i}`, user: `viewer ${i}`, color: '', text: `message number ${i} of the burst` });
const relay = messages => chatDocument({
  youtube_on: true, messages, max_messages: MAX_MESSAGES, anim_ms: ANIM_MS, message_ms: 60000,
});

async function frames(overlay) {
  return overlay.evaluate(() => window.__frames);
}

test('a document relaying 5,000 new messages shows the newest twelve and never stalls the page', async () => {
  // A full panel that has been on screen, as in a live chat.
  const first = Array.from({ length: MAX_MESSAGES }, (_, i) => message(i));
  const overlay = await openOverlay(browser, relay(first), { fakeClock: false });
  try {
    assert.equal(await overlay.waitFor(() => document.querySelectorAll('#chat .msg:not([class*="in-"])').length,
      MAX_MESSAGES), MAX_MESSAGES);
    await overlay.evaluate(watchFrames);

    const burst = Array.from({ length: 5000 }, (_, i) => message(MAX_MESSAGES + i));
    overlay.serve(relay([...first, ...burst]));
    assert.equal(await overlay.waitFor(() => chat.seen.size, 5000 + MAX_MESSAGES), 5000 + MAX_MESSAGES);
    const settle = await overlay.evaluate(settleBoxes, MAX_MESSAGES);
    // Later polls repeat the document: nothing more is added.
    await new Promise(resolve => setTimeout(resolve, 1200));
    const seen = await frames(overlay);

    assert.deepEqual(await shownUsers(overlay), burst.slice(-MAX_MESSAGES).map(m => m.user));
    assert.ok(seen.frames > 10, `${seen.frames} frames`);
    assert.ok(seen.gap < LONGEST_GAP_MS && seen.task < LONGEST_GAP_MS,
      `longest frame gap ${seen.gap.toFixed(1)} ms, longest task ${seen.task.toFixed(1)} ms`);
    // The panel shown before leaves with its exit beside the new one.
    assert.ok(seen.boxes <= 2 * MAX_MESSAGES, `${seen.boxes} boxes at once`);
    assert.ok(settle <= SETTLE_MS, `back to ${MAX_MESSAGES} boxes after ${settle.toFixed(0)} ms`);
  } finally {
    await overlay.close();
  }
});

test('10,000 Twitch lines in one second leave the cap and a few boxes and never stall the page', async () => {
  const overlay = await openOverlay(browser, undefined, { fakeClock: false });
  try {
    overlay.twitch.answer = 'open';
    overlay.serve(chatDocument({
      twitch_on: true, channel: 'busychannel', max_messages: MAX_MESSAGES, anim_ms: ANIM_MS, message_ms: 60000,
    }));
    const socket = await overlay.twitch.socket(1);
    await overlay.twitch.sentBy(socket, 3);
    await overlay.evaluate(countLines);
    await overlay.evaluate(watchFrames);

    const lines = Array.from({ length: 10000 }, (_, i) => busyLine(i));
    const sentMs = await flood(socket, lines, { ms: 1000, frames: 200 });
    assert.equal(await overlay.waitFor(() => window.__lines, lines.length), lines.length);
    const settle = await overlay.evaluate(settleBoxes, MAX_MESSAGES);
    await new Promise(resolve => setTimeout(resolve, 500));
    const seen = await frames(overlay);

    assert.ok(sentMs < 1500, `the lines took ${sentMs} ms to send`);
    const newest = lines.slice(-MAX_MESSAGES).map(line => /display-name=([^;]*)/.exec(line)[1]);
    assert.deepEqual(await shownUsers(overlay), newest);
    assert.ok(seen.frames > 10, `${seen.frames} frames`);
    assert.ok(seen.gap < LONGEST_GAP_MS && seen.task < LONGEST_GAP_MS,
      `longest frame gap ${seen.gap.toFixed(1)} ms, longest task ${seen.task.toFixed(1)} ms`);
    assert.ok(seen.boxes <= MAX_MESSAGES + FEW, `${seen.boxes} boxes at once`);
    assert.ok(settle <= SETTLE_MS, `back to ${MAX_MESSAGES} boxes after ${settle.toFixed(0)} ms`);
  } finally {
    await overlay.close();
  }
});
