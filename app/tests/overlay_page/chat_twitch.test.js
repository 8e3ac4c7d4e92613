// The page's Twitch chat connection against a fake Twitch: the opening lines,
// the channel rule, the line handler and the reconnect waits.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser } = require('./harness.js');
const { chatDocument, openChat, privmsg, shownMessages, waitForBoxes } = require('./chat_fixtures.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

const OPENING = 3;  // frames the page sends when a socket opens
const twitchOn = (channel, more = {}) => chatDocument({ twitch_on: true, channel, ...more });
const pageChat = (overlay, fn) => overlay.evaluate(fn);

test('an opened socket gets the tag and command capabilities, an anonymous nick and the channel', async () => {
  const overlay = await openChat(browser, twitchOn(' #SomeChannel '));
  try {
    const socket = await overlay.twitch.socket(1);
    assert.equal(new URL(socket.url).origin, 'wss://irc-ws.chat.twitch.tv');
    const [cap, nick, join] = await overlay.twitch.sentBy(socket, OPENING);
    assert.equal(cap, 'CAP REQ :twitch.tv/tags twitch.tv/commands');
    assert.match(nick, /^NICK justinfan\d{5}$/);
    assert.equal(join, 'JOIN #somechannel');

    // The nick's number runs from 10000 to 89999: random() at its two ends.
    const nicks = [];
    for (const [random, channel] of [[0, 'low'], [1 - 2 ** -53, 'high']]) {
      await overlay.evaluate(r => { Math.random = () => r; }, random);
      await overlay.poll(twitchOn(channel));
      const next = await overlay.twitch.socket(2 + nicks.length);
      nicks.push((await overlay.twitch.sentBy(next, OPENING))[1]);
    }
    assert.deepEqual(nicks, ['NICK justinfan10000', 'NICK justinfan89999']);
    assert.equal(overlay.twitch.sockets.length, 3);
  } finally {
    await overlay.close();
  }
});

test('a channel name with anything but a-z, 0-9 and _ joins nothing and opens no socket', async () => {
  const overlay = await openChat(browser, twitchOn(''));
  try {
    for (const channel of [' some channel', 'chan\r\nPRIVMSG #chan :hi', 'chän', 'ünal', '##chan', '#', '  ']) {
      await overlay.poll(twitchOn(channel));
      await overlay.advance(40000);
      assert.equal(overlay.twitch.sockets.length, 0, JSON.stringify(channel));
      assert.equal(await pageChat(overlay, () => chat.channel), '', JSON.stringify(channel));
    }
    // The same page joins a good name.
    await overlay.poll(twitchOn(' #Good_Name_1 '));
    const sent = await overlay.twitch.sentBy(await overlay.twitch.socket(1), OPENING);
    assert.equal(sent[2], 'JOIN #good_name_1');
  } finally {
    await overlay.close();
  }
});

test('PING is answered, PRIVMSG lines become messages and every other line is ignored', async () => {
  const overlay = await openChat(browser, twitchOn('somechannel'));
  try {
    const socket = await overlay.twitch.socket(1);
    await overlay.twitch.sentBy(socket, OPENING);
    socket.send('PING :tmi.twitch.tv');
    assert.equal((await overlay.twitch.sentBy(socket, OPENING + 1))[OPENING], 'PONG :tmi.twitch.tv');

    socket.send(
      ':tmi.twitch.tv 001 justinfan12345 :Welcome, GLHF!',
      ':tmi.twitch.tv CAP * ACK :twitch.tv/tags twitch.tv/commands',
      ':justinfan12345!justinfan12345@justinfan12345.tmi.twitch.tv JOIN #somechannel',
      '@msg-id=subs_on :tmi.twitch.tv NOTICE #somechannel :This room is now in subscribers-only mode.',
      privmsg('alice', 'hello :) and :colons', { 'display-name': 'Alice', color: '#1E90FF', id: 'm1' }),
      // Tag pieces without "=" or with "=" first are skipped; values are raw.
      '@=skipped;novalue;display-name=A\\sB;id=m2;color= :abby!abby@abby.tmi.twitch.tv PRIVMSG #somechannel :tags',
      privmsg('bob', 'no tags at all', null),
      privmsg('bob', 'again', null),
      '@id=m3 :nobang PRIVMSG #somechannel :who?',
    );
    await waitForBoxes(overlay, 5);
    const shown = await shownMessages(overlay);
    assert.deepEqual(shown.map(m => [m.user, m.text, m.color]), [
      ['Alice', 'hello :) and :colons', 'rgb(30, 144, 255)'],
      ['A\\sB', 'tags', ''],
      ['bob', 'no tags at all', ''],
      ['bob', 'again', ''],
      ['?', 'who?', ''],
    ]);
    const records = await pageChat(overlay, () => chat.messages.map(m => [m.id, m.src, m.login]));
    assert.deepEqual(records.map(r => r[1]), ['twitch', 'twitch', 'twitch', 'twitch', 'twitch']);
    assert.deepEqual(records.map(r => r[2]), ['alice', 'abby', 'bob', 'bob', '']);
    assert.deepEqual([records[0][0], records[1][0], records[4][0]], ['m1', 'm2', 'm3']);
    // Untagged messages get random ids of their own, which no CLEARMSG names.
    const [untagged1, untagged2] = [records[2][0], records[3][0]];
    assert.ok(untagged1 !== '' && untagged2 !== '' && untagged1 !== untagged2);
    socket.send('@target-msg-id= :tmi.twitch.tv CLEARMSG #somechannel :no tags at all',
      '@login=bob :tmi.twitch.tv CLEARMSG #somechannel :again');
    await overlay.advance(1000);
    assert.equal((await shownMessages(overlay)).length, 5);

    // Nothing is sent but the opening lines and the PONG.
    assert.equal(socket.sent.length, OPENING + 1);
  } finally {
    await overlay.close();
  }
});

test('CLEARMSG removes one message; CLEARCHAT one user\'s or, without a target, all, relayed ones included', async () => {
  const relayed = [{ id: 'yt1', user: 'Carol', color: '', text: 'from YouTube' },
    { id: 'yt2', user: 'Alice', color: '', text: 'Alice on YouTube' }];
  const overlay = await openChat(browser, twitchOn('somechannel', { youtube_on: true, messages: relayed, anim_ms: 400 }));
  try {
    const socket = await overlay.twitch.socket(1);
    await overlay.twitch.sentBy(socket, OPENING);
    socket.send(privmsg('alice', 'one', { id: 'a1' }), privmsg('bob', 'two', { id: 'b1' }),
      privmsg('alice', 'three', { id: 'a2' }), privmsg('dave', 'four', { id: 'd1' }));
    await waitForBoxes(overlay, 6);
    const staying = async () => (await shownMessages(overlay)).filter(m => !/\bout-/.test(m.classes)).map(m => m.text);
    const leaveAndGo = async (lines, left) => {
      socket.send(...lines);
      assert.deepEqual(await overlay.waitFor(() => [...document.querySelectorAll('#chat .msg:not([class*="out-"])')]
        .map(b => b.querySelector('.text').textContent).join('|'), left.join('|')), left.join('|'));
      await overlay.advance(190);   // min(150, 400) + 40
      assert.equal((await shownMessages(overlay)).length, left.length);
    };

    await leaveAndGo(['@login=bob;target-msg-id=b1 :tmi.twitch.tv CLEARMSG #somechannel :two'],
      ['from YouTube', 'Alice on YouTube', 'one', 'three', 'four']);
    // A login matches Twitch logins and lower-cased YouTube names alike.
    await leaveAndGo(['@room-id=1;target-user-id=2 :tmi.twitch.tv CLEARCHAT #somechannel :Alice'],
      ['from YouTube', 'four']);
    assert.deepEqual(await staying(), ['from YouTube', 'four']);
    await leaveAndGo(['@room-id=1 :tmi.twitch.tv CLEARCHAT #somechannel'], []);

    // A target with a blank in it clears everything too.
    socket.send(privmsg('erin', 'five', { id: 'e1' }));
    await waitForBoxes(overlay, 1);
    await leaveAndGo([':tmi.twitch.tv CLEARCHAT #somechannel :erin x'], []);
  } finally {
    await overlay.close();
  }
});

// Whether the page is waiting to reconnect; whether it has a socket.
const waiting = () => [chat.timer !== null, chat.ws !== null];

test('reconnect waits are 1, 2, 4, 8, 16, 30, 30 s, and 1 s again after an open', async () => {
  // Each socket stays connecting until the test refuses it, so the page's
  // state between two advances of its clock is the page's alone.
  const overlay = await openChat(browser, twitchOn('somechannel'), { answer: 'hold' });
  try {
    const { twitch } = overlay;
    await (await twitch.socket(1)).close();
    const expectWait = async seconds => {
      const next = twitch.sockets.length + 1;
      assert.equal(await overlay.waitFor(() => String([chat.timer !== null, chat.ws !== null]), 'true,false'),
        'true,false', `waiting before the ${seconds} s wait`);
      await overlay.advance(seconds * 1000 - 1);
      assert.deepEqual(await pageChat(overlay, waiting), [true, false], `still waiting 1 ms before ${seconds} s`);
      await overlay.advance(1);
      assert.deepEqual(await pageChat(overlay, waiting), [false, true], `a new socket after ${seconds} s`);
      return twitch.socket(next);
    };
    for (const seconds of [1, 2, 4, 8, 16, 30, 30]) await (await expectWait(seconds)).close();

    // The next attempt opens; when the server then drops it, the wait is 1 s.
    const opened = await expectWait(30);
    opened.open();
    await twitch.sentBy(opened, OPENING);
    await opened.close();
    await (await expectWait(1)).close();
    await expectWait(2);
  } finally {
    await overlay.close();
  }
});

test('switching Twitch off closes the socket and schedules nothing; a new channel connects at once', async () => {
  const overlay = await openChat(browser, twitchOn('first'));
  try {
    const { twitch } = overlay;
    const first = await twitch.socket(1);
    await twitch.sentBy(first, OPENING);

    await overlay.poll(chatDocument({ twitch_on: false, channel: 'first' }));
    await twitch.until(() => first.closed);
    assert.ok(first.closed);
    assert.deepEqual(await pageChat(overlay, waiting), [false, false]);
    await overlay.advance(120000);
    assert.equal(twitch.sockets.length, 1);

    // On again: connected within the poll, without a wait.
    await overlay.poll(twitchOn('first'));
    const second = await twitch.socket(2);
    assert.equal((await twitch.sentBy(second, OPENING))[2], 'JOIN #first');

    // Another channel: the old socket is closed and the new one joined at once.
    await overlay.poll(twitchOn('Second'));
    const third = await twitch.socket(3);
    assert.equal((await twitch.sentBy(third, OPENING))[2], 'JOIN #second');
    await twitch.until(() => second.closed);
    assert.ok(second.closed);

    // While a reconnect is pending, a new channel does not wait for it.
    twitch.answer = 'close';
    await third.close();
    assert.equal(await overlay.waitFor(() => chat.timer !== null, true), true);
    twitch.answer = 'open';
    await overlay.poll(twitchOn('third'));
    assert.equal((await twitch.sentBy(await twitch.socket(4), OPENING))[2], 'JOIN #third');
    assert.deepEqual(await pageChat(overlay, waiting), [false, true]);
  } finally {
    await overlay.close();
  }
});

test('a socket error closes the socket and a socket that cannot be made is retried, both on the same waits', async () => {
  const overlay = await openChat(browser, twitchOn('somechannel'));
  try {
    const { twitch } = overlay;
    const first = await twitch.socket(1);
    await twitch.sentBy(first, OPENING);
    await overlay.evaluate(() => chat.ws.dispatchEvent(new Event('error')));
    await twitch.until(() => first.closed);
    assert.equal(await overlay.waitFor(() => String([chat.timer !== null, chat.ws !== null]), 'true,false'), 'true,false');
    await overlay.advance(999);
    assert.deepEqual(await pageChat(overlay, waiting), [true, false]);
    await overlay.advance(1);
    await twitch.sentBy(await twitch.socket(2), OPENING);

    // A constructor that throws: no socket, the next wait is scheduled.
    await overlay.evaluate(() => { window.WebSocket = function () { throw new SyntaxError('blocked'); }; });
    await overlay.poll(twitchOn('other'));
    assert.deepEqual(await pageChat(overlay, waiting), [true, false]);
    // The open of the second socket started the waits again.
    assert.equal(await pageChat(overlay, () => chat.retry), 1);
    await overlay.advance(1000);
    assert.deepEqual(await pageChat(overlay, () => [chat.timer !== null, chat.ws !== null, chat.retry]), [true, false, 2]);
    assert.equal(twitch.sockets.length, 2);
  } finally {
    await overlay.close();
  }
});
