// How chat messages look and live: the cap, lifetimes, enter and exit sides,
// the sender colour rule, the channel owner's messages and shouts, the
// platform icons, and outside text kept as text.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, screenshotPath, TEST_VIPS } = require('./harness.js');
const { readPng } = require('./png.js');
const {
  chatDocument, openChat, privmsg, shownMessages, shownUsers, waitForBoxes, watchInserts, inserts,
} = require('./chat_fixtures.js');

let browser;
before(async () => { browser = await launchBrowser(); });
after(() => browser.close());

const message = (id, user = `user ${id}`, more = {}) => ({ id, user, color: '', text: `text ${id}`, ...more });
const relay = (messages, more = {}) => chatDocument({ youtube_on: true, messages, ...more });
const leaving = m => /\bout-/.test(m.classes);

test('with max_messages 3 a fourth message makes the oldest leave at once, gone min(150, anim_ms) + 40 ms later', async () => {
  for (const [animMs, wait] of [[400, 190], [120, 160], [60, 100]]) {
    const three = [message('a'), message('b'), message('c')];
    const block = { max_messages: 3, anim_ms: animMs, exit: 'slide_up' };
    const overlay = await openChat(browser, relay(three, block));
    try {
      await overlay.advance(1000);
      await overlay.poll(relay([...three, message('d')], block));
      const now = await shownMessages(overlay);
      assert.deepEqual(now.map(m => [m.user, leaving(m)]),
        [['user a', true], ['user b', false], ['user c', false], ['user d', false]], `anim_ms ${animMs}`);
      assert.match(now[0].classes, /\bout-slide_up\b/);
      await overlay.page.clock.runFor(wait - 1);
      assert.equal((await shownMessages(overlay)).length, 4, `anim_ms ${animMs}: still leaving`);
      await overlay.page.clock.runFor(1);
      assert.deepEqual(await shownUsers(overlay), ['user b', 'user c', 'user d'], `anim_ms ${animMs}`);
    } finally {
      await overlay.close();
    }
  }
});

test('boxes never seen leave at once, without their exit; one socket frame builds only the boxes the cap keeps', async () => {
  const block = { twitch_on: true, channel: 'somechannel', max_messages: 3, anim_ms: 400, exit: 'slide_up' };
  const overlay = await openChat(browser, chatDocument(block));
  try {
    const socket = await overlay.twitch.socket(1);
    await overlay.twitch.sentBy(socket, 3);
    const say = (...names) => socket.send(...names.map(n => privmsg(n, `text ${n}`, { id: n })));
    const boxes = () => overlay.evaluate(() => [...document.querySelectorAll('#chat .msg')].map(box =>
      box.querySelector('.who').textContent + (/\bout-slide_up\b/.test(box.className) ? ' leaving' : '')));
    say('a', 'b', 'c');
    await waitForBoxes(overlay, 3);
    await overlay.advance(1000);
    await overlay.evaluate(watchInserts);

    // Shown boxes leave with their exit; of five new lines the newest three get a box.
    say('d', 'e', 'f', 'g', 'h');
    await overlay.waitFor(() => document.querySelector('#chat .msg:last-child .who').textContent, 'h');
    assert.deepEqual(await boxes(), ['a leaving', 'b leaving', 'c leaving', 'f', 'g', 'h']);
    assert.equal((await inserts(overlay)).boxes, 3);
    // No frame has passed: f and g were never seen and go at once.
    say('i', 'j');
    await overlay.waitFor(() => document.querySelector('#chat .msg:last-child .who').textContent, 'j');
    assert.deepEqual(await boxes(), ['a leaving', 'b leaving', 'c leaving', 'h', 'i', 'j']);
    await overlay.page.clock.runFor(190);
    assert.deepEqual(await boxes(), ['h', 'i', 'j']);
    assert.equal((await inserts(overlay)).boxes, 5);
  } finally {
    await overlay.close();
  }
});

test('a message lives message_ms fixed when it is added, then leaves over anim_ms + 40 ms; 0 means the defaults', async () => {
  // message_ms 3000 and anim_ms 250, then the block changes to 10000 ms.
  const overlay = await openChat(browser, relay([message('a')], { message_ms: 3000, anim_ms: 250 }));
  try {
    await overlay.poll(relay([message('a'), message('b')], { message_ms: 10000, anim_ms: 250 }));
    // a was added at 0, b at 500.
    await overlay.page.clock.runFor(3000 - 500 - 1);
    assert.deepEqual((await shownMessages(overlay)).map(leaving), [false, false]);
    await overlay.page.clock.runFor(1);
    assert.deepEqual((await shownMessages(overlay)).map(leaving), [true, false]);
    await overlay.page.clock.runFor(289);
    assert.equal((await shownMessages(overlay)).length, 2);
    await overlay.page.clock.runFor(1);
    assert.deepEqual(await shownUsers(overlay), ['user b']);
    // Now 3290 ms after a was added; b leaves at 10500.
    await overlay.advance(10500 - 3290 - 1);
    assert.deepEqual((await shownMessages(overlay)).map(leaving), [false]);
    await overlay.page.clock.runFor(1);
    assert.deepEqual((await shownMessages(overlay)).map(leaving), [true]);
  } finally {
    await overlay.close();
  }

  // Zeros: 20000 ms, 12 messages, an exit of 400 ms.
  const thirteen = Array.from({ length: 13 }, (_, i) => message(`z${i}`));
  const zeros = await openChat(browser, relay(thirteen, { message_ms: 0, max_messages: 0, anim_ms: 0, enter: '', exit: '' }));
  try {
    // Twelve boxes: the oldest of the thirteen was pushed out before it had one.
    const first = await shownMessages(zeros);
    assert.deepEqual(first.map(m => [m.user, leaving(m)]), thirteen.slice(1).map(m => [m.user, false]));
    assert.match(first[0].classes, /\bin-fade\b/);
    await zeros.advance(20000 - 1);
    assert.deepEqual((await shownMessages(zeros)).map(leaving), Array(12).fill(false));
    await zeros.page.clock.runFor(1);
    assert.ok((await shownMessages(zeros)).every(m => /\bout-fade\b/.test(m.classes)));
    await zeros.page.clock.runFor(439);
    assert.equal((await shownMessages(zeros)).length, 12);
    await zeros.page.clock.runFor(1);
    assert.equal((await shownMessages(zeros)).length, 0);
  } finally {
    await zeros.close();
  }
});

test('"alternate" enters from the left, the right, the left, and each message leaves to its own side', async () => {
  const block = { enter: 'alternate', exit: 'alternate', anim_ms: 400 };
  const all = [message('a'), message('b'), message('c'), message('d')];
  // The chat element at twice its size: a message's slide does not scale it again.
  const overlay = await openChat(browser, chatDocument({ youtube_on: true, messages: all, ...block }, { scale: 2 }));
  try {
    const entering = await overlay.evaluate(() => [...document.querySelectorAll('#chat .msg')].map(b =>
      [b.className, getComputedStyle(b).transform]));
    assert.deepEqual(entering.slice(0, 3).map(e => e[0]), ['msg in-slide_left', 'msg in-slide_right', 'msg in-slide_left']);
    assert.equal(entering[3][0], 'msg in-slide_right');
    assert.equal(entering[3][1], 'matrix(1, 0, 0, 1, 40, 0)');

    // Two frames later the enter classes are gone, so the transition runs.
    await overlay.page.clock.runFor(40);
    assert.deepEqual((await shownMessages(overlay)).map(m => m.classes), ['msg', 'msg', 'msg', 'msg']);

    // CLEARCHAT-like removal of all: each leaves the way it came.
    await overlay.evaluate(() => chatRemoveWhere(() => true));
    assert.deepEqual((await shownMessages(overlay)).map(m => m.classes),
      ['msg out-slide_left', 'msg out-slide_right', 'msg out-slide_left', 'msg out-slide_right']);
  } finally {
    await overlay.close();
  }
});

test('the enter and exit states of every animation name', async () => {
  const overlay = await openChat(browser, chatDocument({}, { scale: 1.5 }));
  try {
    const states = await overlay.evaluate(() => {
      const out = {};
      for (const name of ['none', 'fade', 'slide_left', 'slide_right', 'slide_up', 'scale']) {
        for (const kind of ['in', 'out']) {
          const box = document.createElement('div');
          box.className = `msg ${kind}-${name}`;
          box.style.transition = 'none';
          document.getElementById('chat').append(box);
          const style = getComputedStyle(box);
          out[`${kind}-${name}`] = [style.display, style.opacity, style.transform];
          box.remove();
        }
      }
      return out;
    });
    assert.deepEqual(states, {
      'in-none': ['block', '1', 'none'],
      'out-none': ['block', '0', 'none'],
      'in-fade': ['block', '0', 'none'],
      'out-fade': ['block', '0', 'none'],
      'in-slide_left': ['block', '0', 'matrix(1, 0, 0, 1, -40, 0)'],
      'out-slide_left': ['block', '0', 'matrix(1, 0, 0, 1, -40, 0)'],
      'in-slide_right': ['block', '0', 'matrix(1, 0, 0, 1, 40, 0)'],
      'out-slide_right': ['block', '0', 'matrix(1, 0, 0, 1, 40, 0)'],
      'in-slide_up': ['block', '0', 'matrix(1, 0, 0, 1, 0, 16)'],
      'out-slide_up': ['block', '0', 'matrix(1, 0, 0, 1, 0, -16)'],
      'in-scale': ['block', '0', 'matrix(0.85, 0, 0, 0.85, 0, 0)'],
      'out-scale': ['block', '0', 'matrix(0.85, 0, 0, 0.85, 0, 0)'],
    });
  } finally {
    await overlay.close();
  }
});

test('the chat box and its messages scale with the element\'s font scale', async () => {
  const overlay = await openChat(browser, relay([message('a', 'Ann', { text: 'x'.repeat(120) }), message('b')]));
  try {
    await overlay.poll(chatDocument({ youtube_on: true, messages: [], icons: 'color' },
      { font_scale: 2, accent: '#33cc99', anim_ms: 250 }));
    const look = await overlay.evaluate(() => {
      const [first, second] = document.querySelectorAll('#chat .msg');
      const box = getComputedStyle(document.getElementById('chat'));
      const msg = getComputedStyle(first);
      const who = getComputedStyle(first.querySelector('.who'));
      const icon = getComputedStyle(first.querySelector('.pi'));
      return {
        chat: box.width,
        msg: [msg.borderLeftWidth, msg.borderLeftStyle, msg.borderLeftColor, msg.borderTopLeftRadius, msg.padding,
          msg.fontSize, msg.lineHeight, msg.overflowWrap, msg.transitionProperty, msg.transitionDuration,
          msg.backgroundColor],
        gap: getComputedStyle(second).marginTop,
        who: [who.fontWeight, who.color, who.marginRight],
        icon: [icon.width, icon.height, icon.verticalAlign, icon.marginRight],
        // A long word wraps inside the box.
        fits: first.scrollWidth <= first.clientWidth,
      };
    });
    assert.deepEqual(look, {
      chat: '680px',
      msg: ['6px', 'solid', 'rgb(51, 204, 153)', '12px', '10px 18px', '28px', '37.8px', 'anywhere',
        'opacity, transform', '0.25s, 0.25s', 'rgba(10, 13, 19, 0.72)'],
      gap: '8px',
      who: ['700', 'rgb(51, 204, 153)', '12px'],
      icon: ['32.1875px', '32.1875px', '-6.16px', '9.8px'],  // 1.15em, laid out in 1/64 px
      fits: true,
    });
  } finally {
    await overlay.close();
  }
});

test('a sender colour is used only when it is "#" and six hex digits, never for the owner', async () => {
  const cases = [
    // [colour, use_twitch_colors, user, expected inline colour]
    ['#1E90FF', true, 'viewer', 'rgb(30, 144, 255)'],
    ['#00ff7f', true, 'viewer', 'rgb(0, 255, 127)'],
    ['red', true, 'viewer', ''],
    ['#1E90FF ', true, 'viewer', ''],
    ['1E90FF', true, 'viewer', ''],
    ['#1E90F', true, 'viewer', ''],
    ['#1E90FG', true, 'viewer', ''],
    ['#1E90FF;background:red', true, 'viewer', ''],
    ['#1E90FF', false, 'viewer', ''],
    ['#1E90FF', true, TEST_VIPS.youtube, ''],
  ];
  for (const [color, use, user, want] of cases) {
    const overlay = await openChat(browser, relay([message('x', user, { color })], { use_twitch_colors: use }));
    try {
      const [shown] = await shownMessages(overlay);
      assert.equal(shown.color, want, JSON.stringify([color, use, user]));
    } finally {
      await overlay.close();
    }
  }

  // Twitch colours too; the owner's name keeps its gradient.
  const overlay = await openChat(browser, chatDocument({ twitch_on: true, channel: 'somechannel' }));
  try {
    const socket = await overlay.twitch.socket(1);
    await overlay.twitch.sentBy(socket, 3);
    socket.send(privmsg('viewer', 'hi', { color: '#1E90FF', id: 't1' }),
      privmsg(TEST_VIPS.twitch, 'hi', { color: '#1E90FF', id: 't2', 'display-name': 'Tarvo_Owner' }));
    await waitForBoxes(overlay, 2);
    const names = await overlay.evaluate(() => [...document.querySelectorAll('#chat .who')].map(n =>
      [n.style.color, getComputedStyle(n).color]));
    assert.deepEqual(names, [['rgb(30, 144, 255)', 'rgb(30, 144, 255)'], ['', 'rgba(0, 0, 0, 0)']]);
  } finally {
    await overlay.close();
  }
});

test('the owner\'s messages: the white border and the sweeping name; shouts only for the owner\'s first !run!', async () => {
  const doc = chatDocument({ twitch_on: true, channel: 'somechannel', youtube_on: true, messages: [
    message('y1', '@Tarvo_Owner', { text: 'go !now! and !later!' }),   // the YouTube handle
    message('y2', 'tarvo_owner', { text: '!not the owner!' }),          // no "@": not the handle
    message('y3', '@someone', { text: 'a !plain! viewer' }),
  ] });
  const overlay = await openChat(browser, doc);
  try {
    const socket = await overlay.twitch.socket(1);
    await overlay.twitch.sentBy(socket, 3);
    socket.send(
      privmsg(TEST_VIPS.twitch, '!!', { id: 't1', 'display-name': 'Someone_Else' }),   // the login decides
      privmsg(TEST_VIPS.twitch, 'wow!! x', { id: 't2' }),
      privmsg(TEST_VIPS.twitch, '!!x!', { id: 't5' }),
      privmsg('tarvo_owner_fan', '!hype!', { id: 't3' }),
      privmsg('atowner', 'handle as a login', { id: 't4', 'display-name': TEST_VIPS.youtube }),
    );
    await waitForBoxes(overlay, 8);
    const boxes = await overlay.evaluate(() => [...document.querySelectorAll('#chat .msg')].map(box => {
      const bang = box.querySelector('.bang');
      const text = box.querySelector('.text');
      return {
        classes: box.className.replace(/ in-\S+/, ''),
        parts: [...text.childNodes].map(n => n.nodeType === Node.TEXT_NODE ? n.nodeValue : `[${n.textContent}]`).join(''),
        bang: bang && bang.className,
      };
    }));
    assert.deepEqual(boxes.map(b => [b.classes, b.parts]), [
      ['msg vip shout', 'go [!now!] and !later!'],
      ['msg', '!not the owner!'],
      ['msg', 'a !plain! viewer'],
      ['msg vip', '!!'],
      ['msg vip', 'wow!! x'],
      ['msg vip shout', '![!x!]'],
      ['msg', '!hype!'],
      ['msg', 'handle as a login'],
    ]);

    const look = await overlay.evaluate(() => {
      const [shout, , , vip] = document.querySelectorAll('#chat .msg');
      const name = getComputedStyle(vip.querySelector('.who'));
      const box = getComputedStyle(vip);
      const loud = getComputedStyle(shout);
      const bang = getComputedStyle(shout.querySelector('.bang'));
      return {
        vipBorder: [box.borderLeftColor, box.borderLeftWidth],
        name: [name.backgroundImage, name.backgroundSize, name.webkitTextFillColor, name.animationName,
          name.animationDuration, name.animationTimingFunction, name.animationIterationCount],
        shout: [loud.borderLeftColor, loud.borderLeftWidth, loud.animationName, loud.animationDuration,
          loud.animationTimingFunction, loud.animationIterationCount],
        bang: [bang.color, bang.fontWeight, bang.textShadow, bang.animationName, bang.animationDuration],
        keyframes: [...document.styleSheets[0].cssRules].filter(r => r.type === CSSRule.KEYFRAMES_RULE &&
          ['chatPulse', 'chatBang'].includes(r.name)).map(r => r.cssText.replace(/\s+/g, ' ')),
      };
    });
    assert.deepEqual(look.vipBorder, ['rgb(255, 255, 255)', '3px']);
    assert.deepEqual(look.name, ['linear-gradient(90deg, rgb(245, 166, 35), rgb(255, 255, 255), rgb(245, 166, 35))',
      '200% 100%', 'rgba(0, 0, 0, 0)', 'chatSweep', '2s', 'linear', 'infinite']);
    assert.deepEqual(look.shout, ['rgb(255, 77, 77)', '5px', 'chatPulse', '0.7s', 'ease-in-out', 'infinite']);
    assert.deepEqual(look.bang, ['rgb(255, 255, 255)', '900',
      'rgb(255, 77, 77) 0px 0px 10px, rgb(255, 77, 77) 0px 0px 22px', 'chatBang', '0.7s']);
    // The pulses touch the halo, the background and the shouted part's size, never the box's transform.
    assert.equal(look.keyframes.length, 2);
    assert.match(look.keyframes[0], /box-shadow: rgba\(255, 77, 77, 0.6\) 0px 0px 20px 5px; background-color: rgba\(255, 77, 77, 0.18\)/);
    assert.match(look.keyframes[1], /50% \{ transform: scale\(1.18\); \}/);
    assert.doesNotMatch(look.keyframes[0], /transform/);
  } finally {
    await overlay.close();
  }
});

// Where each icon's shape and glyph are painted, read from a screenshot.
async function iconPixels(overlay, name) {
  const spots = await overlay.evaluate(() => [...document.querySelectorAll('#chat .pi')].map(icon => {
    const r = icon.getBoundingClientRect();
    const at = (x, y) => [Math.round(r.left + r.width * x / 24), Math.round(r.top + r.height * y / 24)];
    // Inside the shape but outside the glyph, and inside the glyph.
    return icon.classList.contains('youtube') ? [at(3, 12), at(11.5, 12)] : [at(5, 9), at(11.1, 9.3)];
  }));
  const shot = readPng(await overlay.page.screenshot({ path: screenshotPath(name), omitBackground: true }));
  return spots.map(([shape, glyph]) => [shot.rgba(...shape).slice(0, 3), shot.rgba(...glyph).slice(0, 3)]);
}

const near = (got, want) => got.every((v, i) => Math.abs(v - want[i]) <= 8);

test('icons "off", "color" and "accent" by computed style and on screen; a change reaches shown messages', async () => {
  const accent = '#33cc99';
  const docFor = icons => chatDocument({ icons, youtube_on: true, twitch_on: true, channel: 'somechannel',
    messages: [message('y1', 'Yuki', { text: 'from YouTube' })] }, { accent, x: 40, y: 40, scale: 3 });
  const overlay = await openChat(browser, docFor('color'));
  try {
    const socket = await overlay.twitch.socket(1);
    await overlay.twitch.sentBy(socket, 3);
    socket.send(privmsg('tom', 'from Twitch', { id: 't1' }));
    await waitForBoxes(overlay, 2);
    await overlay.advance(1000);

    const styles = () => overlay.evaluate(() => [...document.querySelectorAll('#chat .pi')].map(icon => {
      const shape = getComputedStyle(icon.querySelector('.shape'));
      const glyph = getComputedStyle(icon.querySelector('.glyph'));
      return [icon.getAttribute('class'), getComputedStyle(icon).display, shape.fill, glyph.display, glyph.fill];
    }));
    assert.deepEqual(await styles(), [
      ['pi youtube', 'inline-block', 'rgb(255, 0, 51)', 'inline', 'rgb(255, 255, 255)'],
      ['pi twitch', 'inline-block', 'rgb(145, 70, 255)', 'inline', 'rgb(255, 255, 255)'],
    ]);
    const colour = await iconPixels(overlay, 'chat-icons-color.png');
    assert.ok(near(colour[0][0], [0xff, 0x00, 0x33]) && near(colour[0][1], [255, 255, 255]), JSON.stringify(colour[0]));
    assert.ok(near(colour[1][0], [0x91, 0x46, 0xff]) && near(colour[1][1], [255, 255, 255]), JSON.stringify(colour[1]));

    await overlay.poll(docFor('accent'));
    assert.deepEqual((await styles()).map(s => s.slice(1, 4)), [
      ['inline-block', 'rgb(51, 204, 153)', 'none'],
      ['inline-block', 'rgb(51, 204, 153)', 'none'],
    ]);
    const tinted = await iconPixels(overlay, 'chat-icons-accent.png');
    for (const [shape, glyph] of tinted) {
      assert.ok(near(shape, [0x33, 0xcc, 0x99]), JSON.stringify(shape));
      // The glyph is a hole: the message's dark background shows through.
      assert.ok(glyph.every(v => v < 60), JSON.stringify(glyph));
    }

    for (const icons of ['off', '']) {
      await overlay.poll(docFor(icons));
      assert.equal(await overlay.evaluate(() => document.getElementById('chat').dataset.icons), 'off');
      assert.deepEqual((await styles()).map(s => s[1]), ['none', 'none']);
    }
  } finally {
    await overlay.close();
  }
});

test('markup in a name or a message shows as text and runs nothing', async () => {
  const marks = ['<img src=x onerror="window.__pwned=1">', '<b>bold</b>', '"><svg onload="window.__pwned=2">',
    '<script>window.__pwned=3</script>'];
  const owner = TEST_VIPS.twitch;
  const overlay = await openChat(browser, chatDocument({ twitch_on: true, channel: 'somechannel', youtube_on: true,
    messages: [message('y1', marks[0], { text: marks[1], color: marks[2] })] }));
  try {
    const dialogs = [];
    overlay.page.on('dialog', dialog => { dialogs.push(dialog.message()); dialog.dismiss(); });
    const socket = await overlay.twitch.socket(1);
    await overlay.twitch.sentBy(socket, 3);
    socket.send(
      privmsg('mallory', marks[3], { 'display-name': marks[1], id: 't1', color: '#1E90FF"><i>' }),
      // The owner's shout: before, shouted part and after, each as text.
      privmsg(owner, `${marks[1]} !${marks[0]}! ${marks[2]}`, { id: 't2' }),
    );
    await waitForBoxes(overlay, 3);
    await overlay.advance(1000);
    const shown = await shownMessages(overlay);
    assert.deepEqual(shown.map(m => [m.user, m.text, m.color]), [
      [marks[0], marks[1], ''],
      [marks[1], marks[3], ''],
      [owner, `${marks[1]} !${marks[0]}! ${marks[2]}`, ''],
    ]);
    const found = await overlay.evaluate(() => ({
      elements: [...document.querySelectorAll('#chat *')].map(n => n.localName)
        .filter(t => !['div', 'span', 'svg', 'path'].includes(t)),
      bang: document.querySelector('#chat .bang').childNodes.length,
      pwned: window.__pwned ?? null,
    }));
    assert.deepEqual(found, { elements: [], bang: 1, pwned: null });
    assert.deepEqual(dialogs, []);
  } finally {
    await overlay.close();
  }
});

test('the shipped page names no channel owner', async () => {
  const { pageBytes, SHIPPED_VIPS } = require('./harness.js');
  assert.ok(pageBytes().toString('utf8').includes(SHIPPED_VIPS));
});
