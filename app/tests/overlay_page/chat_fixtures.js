// Documents and helpers of the chat tests: a page with the chat element on
// screen, Twitch lines as the chat server writes them, the message boxes as
// the page shows them, and bursts of chat on the real clock with what the
// page did meanwhile (shared with chat.bench.js).
'use strict';

const { element, documentFixture, openOverlay } = require('./harness.js');

// A document with the chat element shown and `chat` over the default block.
function chatDocument(chat = {}, chatElement = {}) {
  return documentFixture({
    chat: { ...documentFixture().chat, ...chat },
    elements: [element('chat', { x: 20, y: 20, animation: 'none', anim_exit: 'none', ...chatElement })],
  });
}

// The page at its first poll with `doc`; its Twitch sockets get `answer`
// (see fake_twitch.js).
async function openChat(browser, doc, { answer = 'open', ...options } = {}) {
  const overlay = await openOverlay(browser, undefined, options);
  overlay.twitch.answer = answer;
  await overlay.poll(doc);
  return overlay;
}

// A PRIVMSG line as Twitch sends it with tags; `tags` of null sends none.
function privmsg(nick, text, tags = {}) {
  const prefix = `:${nick}!${nick}@${nick}.tmi.twitch.tv PRIVMSG #somechannel :${text}`;
  if (tags === null) return prefix;
  const all = { 'badge-info': '', badges: '', color: '', 'display-name': nick, emotes: '', id: `id-${nick}`, ...tags };
  return '@' + Object.entries(all).map(([k, v]) => `${k}=${v}`).join(';') + ' ' + prefix;
}

// Line `i` of a busy channel as Twitch writes it: 200 viewers with their
// colours and every tag, texts of 5 to 200 characters.
function busyLine(i) {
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

// The message boxes on the page, in order: name, text, classes and the
// inline colour of the name.
function shownMessages(overlay) {
  return overlay.evaluate(() => [...document.querySelectorAll('#chat .msg')].map(box => ({
    user: box.querySelector('.who').textContent,
    text: box.querySelector('.text').textContent,
    classes: box.className,
    color: box.querySelector('.who').style.color,
  })));
}

// Names of the messages on the page, in order.
async function shownUsers(overlay) {
  return (await shownMessages(overlay)).map(m => m.user);
}

// Waits until the page shows `count` message boxes.
function waitForBoxes(overlay, count) {
  return overlay.waitFor(() => document.querySelectorAll('#chat .msg').length, count);
}

// Counts the message boxes the page inserts into the chat box, and the
// mutation records that carried them.
function watchInserts() {
  window.__inserts = { boxes: 0, records: 0 };
  new MutationObserver(records => {
    for (const r of records) {
      const boxes = [...r.addedNodes].filter(n => n.classList && n.classList.contains('msg')).length;
      window.__inserts.boxes += boxes;
      if (boxes > 0) window.__inserts.records++;
    }
  }).observe(document.getElementById('chat'), { childList: true, subtree: true });
}

// What watchInserts counted.
function inserts(overlay) {
  return overlay.evaluate(() => window.__inserts);
}

const delay = ms => new Promise(resolve => setTimeout(resolve, ms));

// In the page (on the real clock): from now on every animation frame notes
// the longest gap since the frame before it and the most message boxes on
// screen, and the browser's long tasks (50 ms or more) the longest of them.
function watchFrames() {
  const watch = { frames: 0, gap: 0, task: 0, boxes: chatBox.children.length };
  let last = performance.now();
  const frame = now => {
    watch.frames++;
    watch.gap = Math.max(watch.gap, now - last);
    watch.boxes = Math.max(watch.boxes, chatBox.children.length);
    last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  new PerformanceObserver(list => {
    for (const entry of list.getEntries()) watch.task = Math.max(watch.task, entry.duration);
  }).observe({ type: 'longtask' });
  window.__frames = watch;
}

// In the page: counts the Twitch lines the socket delivered.
function countLines() {
  window.__lines = 0;
  const handle = chat.ws.onmessage;
  chat.ws.onmessage = event => {
    handle(event);
    window.__lines += String(event.data).split('\r\n').filter(line => line !== '').length;
  };
}

// In the page: resolves to the milliseconds until at most `max` boxes are on
// screen, looked at every animation frame; Infinity after `giveUpMs`.
function settleBoxes([max, giveUpMs]) {
  const start = performance.now();
  return new Promise(resolve => {
    const frame = now => {
      if (chatBox.children.length <= max) resolve(Math.max(0, now - start));
      else if (now - start > giveUpMs) resolve(Infinity);
      else requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}

// Waits in real time until `fn` evaluated in the page gives `value`, for at
// most `giveUpMs`; returns the last result.
async function until(overlay, fn, value, giveUpMs) {
  const start = Date.now();
  for (;;) {
    const result = await overlay.evaluate(fn);
    if (result === value || Date.now() - start > giveUpMs) return result;
    await delay(20);
  }
}

// Sends `lines` through the fake Twitch `socket` within `ms` real
// milliseconds, in `frames` socket frames spread evenly.
async function flood(socket, lines, { ms, frames }) {
  const start = Date.now();
  const per = Math.ceil(lines.length / frames);
  for (let f = 0; f * per < lines.length; f++) {
    const wait = start + f * ms / frames - Date.now();
    if (wait > 0) await delay(wait);
    socket.send(...lines.slice(f * per, (f + 1) * per));
  }
  return Date.now() - start;
}

// Bursts of chat at the scale that froze the page, each on a fresh page on
// the real clock. -> what the page did from just before the burst until a
// moment after it: its frames, the longest gap between two of them and the
// longest task (ms), the most boxes on screen, the ms from the burst's end
// until the boxes were back to the cap, and the names on screen at the end.
const burstBlock = max => ({ max_messages: max, anim_ms: 400, message_ms: 60000 });

// A document relaying `count` new messages, over a panel of `max` shown ones.
async function relayBurst(browser, { count, max, giveUpMs }) {
  const message = i => ({ id: `m${i}`, user: `viewer ${i}`, color: '', text: `message number ${i} of the burst` });
  const relay = messages => chatDocument({ youtube_on: true, messages, ...burstBlock(max) });
  const first = Array.from({ length: max }, (_, i) => message(i));
  const overlay = await openOverlay(browser, relay(first), { fakeClock: false });
  try {
    await until(overlay, () => document.querySelectorAll('#chat .msg:not([class*="in-"])').length, max, giveUpMs);
    await overlay.evaluate(watchFrames);
    overlay.serve(relay([...first, ...Array.from({ length: count }, (_, i) => message(max + i))]));
    const added = await until(overlay, () => chat.seen.size, count + max, giveUpMs);
    const settle = await overlay.evaluate(settleBoxes, [max, giveUpMs]);
    await delay(1200);  // two more polls of the same document
    return { added, settle, ...await overlay.evaluate(() => window.__frames), shown: await shownUsers(overlay) };
  } finally {
    await overlay.close();
  }
}

// `lines` Twitch lines sent within `ms` in `frames` socket frames.
async function twitchBurst(browser, { lines, ms, frames, max, giveUpMs }) {
  const overlay = await openOverlay(browser, undefined, { fakeClock: false });
  try {
    overlay.twitch.answer = 'open';
    overlay.serve(chatDocument({ twitch_on: true, channel: 'busychannel', ...burstBlock(max) }));
    const socket = await overlay.twitch.socket(1);
    await overlay.twitch.sentBy(socket, 3);
    await overlay.evaluate(countLines);
    await overlay.evaluate(watchFrames);
    const sentMs = await flood(socket, lines, { ms, frames });
    const handled = await until(overlay, () => window.__lines, lines.length, giveUpMs);
    const settle = await overlay.evaluate(settleBoxes, [max, giveUpMs]);
    await delay(500);
    return { sentMs, handled, settle, ...await overlay.evaluate(() => window.__frames), shown: await shownUsers(overlay) };
  } finally {
    await overlay.close();
  }
}

module.exports = {
  chatDocument, openChat, privmsg, busyLine, shownMessages, shownUsers, waitForBoxes, watchInserts, inserts,
  relayBurst, twitchBurst,
};
