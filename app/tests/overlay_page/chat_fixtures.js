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

module.exports = { chatDocument, openChat, privmsg, shownMessages, shownUsers, waitForBoxes };
