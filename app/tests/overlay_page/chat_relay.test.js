// Relayed YouTube chat: every document repeats the newest messages and
// deletions, and the page shows each message once and honours each deletion.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser } = require('./harness.js');
const {
  chatDocument, openChat, shownMessages, shownUsers, waitForBoxes, watchInserts, inserts,
} = require('./chat_fixtures.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

const message = (id, user = `user ${id}`) => ({ id, user, color: '', text: `text ${id}` });
const relay = (messages, more = {}) => chatDocument({ youtube_on: true, messages, ...more });

test('a relayed message in ten documents is shown once, each new one with one inserted box', async () => {
  const overlay = await openChat(browser, chatDocument());
  try {
    await overlay.evaluate(watchInserts);
    const all = Array.from({ length: 10 }, (_, i) => message(`m${i}`));
    // Each document holds every message so far, as the program's buffer does.
    for (let i = 1; i <= 10; i++) await overlay.poll(relay(all.slice(0, i)));
    assert.deepEqual(await inserts(overlay), { boxes: 10, records: 10 });
    assert.deepEqual(await shownUsers(overlay), all.map(m => m.user));

    for (let i = 0; i < 10; i++) await overlay.poll(relay(all));
    assert.deepEqual(await inserts(overlay), { boxes: 10, records: 10 });
  } finally {
    await overlay.close();
  }
});

test('relayed messages wait while YouTube is off and show when it is switched on', async () => {
  const overlay = await openChat(browser, chatDocument({ youtube_on: false, messages: [message('a'), message('b')] }));
  try {
    await overlay.advance(2000);
    assert.deepEqual(await shownUsers(overlay), []);
    await overlay.poll(relay([message('a'), message('b')]));
    assert.deepEqual(await shownUsers(overlay), ['user a', 'user b']);
  } finally {
    await overlay.close();
  }
});

test('an "author:" removal removes nothing; a plain id removes its message after the short wait', async () => {
  for (const [animMs, wait] of [[400, 190], [100, 140]]) {
    const messages = [message('m1', 'Ann'), message('m2', 'Ben'), message('m3', 'Cyd')];
    const overlay = await openChat(browser, relay(messages, { anim_ms: animMs }));
    try {
      await overlay.poll(relay(messages, { anim_ms: animMs, deleted: ['author:UCm2channel', 'author:m2', 'author:'] }));
      await overlay.advance(5000);
      assert.deepEqual(await shownUsers(overlay), ['Ann', 'Ben', 'Cyd'], `anim_ms ${animMs}`);

      // The poll applies at a fake instant; the box is leaving at once.
      await overlay.poll(relay(messages, { anim_ms: animMs, deleted: ['author:UCm2channel', 'm2'] }));
      const leaving = await shownMessages(overlay);
      assert.deepEqual(leaving.map(m => [m.user, /\bout-fade\b/.test(m.classes)]),
        [['Ann', false], ['Ben', true], ['Cyd', false]], `anim_ms ${animMs}`);
      await overlay.page.clock.runFor(wait - 1);
      assert.equal((await shownMessages(overlay)).length, 3, `anim_ms ${animMs}: still leaving`);
      await overlay.page.clock.runFor(1);
      assert.deepEqual(await shownUsers(overlay), ['Ann', 'Cyd'], `anim_ms ${animMs}: gone after ${wait} ms`);
    } finally {
      await overlay.close();
    }
  }
});

test('a message deleted when it is first seen is never shown, not even for a frame', async () => {
  const overlay = await openChat(browser, chatDocument());
  try {
    await overlay.evaluate(watchInserts);
    await overlay.poll(relay([message('bad', 'Troll'), message('ok', 'Kind')], { deleted: ['bad'] }));
    // Later documents may no longer list the deletion; the id stays seen.
    await overlay.poll(relay([message('bad', 'Troll'), message('ok', 'Kind')]));
    await overlay.advance(1000);
    assert.deepEqual(await shownUsers(overlay), ['Kind']);
    assert.deepEqual(await inserts(overlay), { boxes: 1, records: 1 });
  } finally {
    await overlay.close();
  }
});

test('on a page load only the newest max_messages get a box; the rest are seen and they live a full message_ms', async () => {
  const messages = Array.from({ length: 15 }, (_, i) => message(`m${i}`));
  const block = { max_messages: 12, message_ms: 8000, anim_ms: 400 };
  const overlay = await openChat(browser, chatDocument(block));
  try {
    await overlay.evaluate(watchInserts);
    await overlay.poll(relay(messages, block));
    assert.deepEqual(await shownUsers(overlay), messages.slice(3).map(m => m.user));
    assert.deepEqual(await inserts(overlay), { boxes: 12, records: 12 });
    // The three left out stay seen: the same document and one more message add one box.
    await overlay.poll(relay([...messages, message('m15')], block));
    assert.deepEqual(await inserts(overlay), { boxes: 13, records: 13 });
    assert.deepEqual((await shownMessages(overlay)).filter(m => !/\bout-/.test(m.classes)).map(m => m.user),
      [...messages.slice(4), message('m15')].map(m => m.user));

    await overlay.advance(8000 - 500 - 500);
    assert.ok((await shownMessages(overlay)).every(m => !/\bout-/.test(m.classes)));
    await overlay.advance(500);
    assert.deepEqual((await shownMessages(overlay)).map(m => /\bout-fade\b/.test(m.classes)), [...Array(11).fill(true), false]);
  } finally {
    await overlay.close();
  }
});
