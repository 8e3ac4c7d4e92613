// Documents and helpers of the chat tests: a page with the chat element on
// screen, Twitch lines as the chat server writes them, and the message boxes
// as the page shows them.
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
// screen, looked at every animation frame.
function settleBoxes(max) {
  const start = performance.now();
  return new Promise(resolve => {
    const frame = now => chatBox.children.length <= max ? resolve(now - start) : requestAnimationFrame(frame);
    requestAnimationFrame(frame);
  });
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

module.exports = {
  chatDocument, openChat, privmsg, busyLine, shownMessages, shownUsers, waitForBoxes, watchInserts, inserts,
  watchFrames, countLines, settleBoxes, flood,
};
