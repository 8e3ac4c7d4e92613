// Bursts of chat at the scale that froze the page: one document relaying
// 5,000 new messages, and a Twitch socket sending 10,000 lines in one second.
// The page runs on the real clock, so its frames, timers and transitions run
// as in the browser source. The bound is on the page's longest main-thread
// task; the longest gap between frames is in the message too, and is printed
// by chat.bench.js (on a loaded machine it follows the load, even on an idle
// page).
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser } = require('./harness.js');
const { busyLine, relayBurst, twitchBurst } = require('./chat_fixtures.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

const MAX_MESSAGES = 12;
const LONGEST_TASK_MS = 250;  // the longest the page's main thread may be taken
const SETTLE_MS = 2000;       // by then the boxes are back to the cap
const GIVE_UP_MS = 10000;
// Beside the cap, the Twitch burst may show boxes that had entered (two
// frames passed before the next socket frame pushed them out) and are in their
// quick exit of 150 ms. Each such set is a whole cap, since a socket frame
// brings 50 lines; how many overlap follows the frame rate and the machine's
// load (two were seen under a loaded test run). The fault this guards against
// left thousands of boxes.
const EXITING_SETS = 3;

function assertSmooth(seen) {
  assert.ok(seen.frames > 10, `${seen.frames} frames`);
  assert.ok(seen.task < LONGEST_TASK_MS,
    `longest task ${seen.task.toFixed(1)} ms (longest frame gap ${seen.gap.toFixed(1)} ms)`);
  assert.ok(seen.settle <= SETTLE_MS, `back to ${MAX_MESSAGES} boxes after ${seen.settle.toFixed(0)} ms`);
}

test('a document relaying 5,000 new messages shows the newest twelve and never stalls the page', async () => {
  const seen = await relayBurst(browser, { count: 5000, max: MAX_MESSAGES, giveUpMs: GIVE_UP_MS });
  assert.equal(seen.added, 5000 + MAX_MESSAGES);
  assert.deepEqual(seen.shown, Array.from({ length: MAX_MESSAGES }, (_, i) => `viewer ${5000 + i}`));
  assertSmooth(seen);
  // The panel shown before the burst leaves with its exit beside the new one.
  assert.ok(seen.boxes <= 2 * MAX_MESSAGES, `${seen.boxes} boxes at once`);
});

test('10,000 Twitch lines in one second leave the cap and a few boxes and never stall the page', async () => {
  const lines = Array.from({ length: 10000 }, (_, i) => busyLine(i));
  const seen = await twitchBurst(browser, { lines, ms: 1000, frames: 200, max: MAX_MESSAGES, giveUpMs: GIVE_UP_MS });
  assert.ok(seen.sentMs < 1500, `the lines took ${seen.sentMs} ms to send`);
  assert.equal(seen.handled, lines.length);
  const newest = lines.slice(-MAX_MESSAGES).map(line => /display-name=([^;]*)/.exec(line)[1]);
  assert.deepEqual(seen.shown, newest);
  assertSmooth(seen);
  assert.ok(seen.boxes <= MAX_MESSAGES * (1 + EXITING_SETS), `${seen.boxes} boxes at once`);
});
