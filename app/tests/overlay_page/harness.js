// Test harness of the overlay page: headless Chromium from /usr/bin/chromium
// driven by playwright-core, the page's embedded bytes served through request
// routing, "/overlay/data" answered from fixture documents and a paused fake
// clock that only the test moves, a seeded Math.random and recorded sounds.
// Nothing leaves the browser: every request the routes below do not answer
// is aborted.
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { solidPng } = require('./png.js');
const { FakeTwitch } = require('./fake_twitch.js');

const ORIGIN = 'http://127.0.0.1:4140';
const PAGE_SOURCE = path.join(__dirname, '../../src/overlay_http/page/overlay.html');

// A wall-clock start divisible by every rotation period the tests use.
const T0 = 1_800_000_000_000;

// Playwright gives every launch a fresh temporary profile (--user-data-dir).
// No outside name resolves, so nothing the routes miss can reach a real host.
const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run',
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost',
];

// The channel owner's accounts as the tests know them, put into the page's
// CHAT_VIPS, which ships with both empty.
const TEST_VIPS = { twitch: 'tarvo_owner', youtube: '@tarvo_owner' };
const SHIPPED_VIPS = "const CHAT_VIPS = { twitch: '', youtube: '' };";

function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
}

// The page as the program embeds it; the source file when run outside CTest.
let cachedPage = null;
function pageBytes() {
  const printer = process.env.OVERLAY_PAGE_PRINTER;
  cachedPage ??= printer ? execFileSync(printer, { maxBuffer: 16 << 20 }) : fs.readFileSync(PAGE_SOURCE);
  return cachedPage;
}

// The page as the tests serve it: the embedded bytes with TEST_VIPS.
let cachedTestPage = null;
function testPageBytes() {
  if (cachedTestPage) return cachedTestPage;
  const html = pageBytes().toString('utf8');
  if (!html.includes(SHIPPED_VIPS)) throw new Error('the page no longer ships ' + SHIPPED_VIPS);
  cachedTestPage = Buffer.from(html.replace(SHIPPED_VIPS, `const CHAT_VIPS = ${JSON.stringify(TEST_VIPS)};`));
  return cachedTestPage;
}

function screenshotPath(name) {
  const dir = process.env.OVERLAY_SCREENSHOT_DIR || path.join(os.tmpdir(), 'tarvo-overlay-screenshots');
  fs.mkdirSync(dir, { recursive: true });
  return path.join(dir, name);
}

// One element entry of the data document, with the settings' defaults.
function element(id, overrides = {}) {
  return {
    id, shown: true, x: 10.0, y: 10.0, scale: 1.0, accent: '#f5a623', text: '#e8ecf3',
    bg_opacity: 0.72, opacity: 1.0, animation: 'fade', anim_exit: 'fade', anim_ms: 350,
    font_scale: 1.0, description: '', scope: 'always', w3c_only: false, items: [],
    item_ms: 8000, item_gap_ms: 1000, items_alt: [], volume: 0.8, fx_win: 'slash',
    fx_loss: 'blood', caption_win: '', caption_loss: '',
    ...overrides,
  };
}

// A whole data document with all 24 keys: no match, no history, no ladder data.
function documentFixture(overrides = {}) {
  return {
    in_game: false, mode: '', realm: 'unknown', me: '', game_version: null, clock_ms: 0,
    game_name: '', map_name: '', active_players: 0, players: [], player_stats: {},
    win_probability: null, h2h: null,
    daily: { wins: 0, losses: 0, draws: 0, unknown: 0, since: '00:00' },
    result: null, fx_test: null, opponent_form: [], opponent_name: '', mmr_series: [],
    race_record: [], streak: ['unknown', 0],
    chat: {
      twitch_on: false, youtube_on: false, channel: '', messages: [], deleted: [],
      message_ms: 20000, max_messages: 12, enter: 'fade', exit: 'fade', anim_ms: 400,
      use_twitch_colors: true, icons: 'color',
    },
    strings: {}, elements: [],
    ...overrides,
  };
}

// Counts the page's polls: started, and settled up to the point where only
// microtasks (the page's own handlers) remain.
function countPolls() {
  window.__pollsStarted = 0;
  window.__pollsSettled = 0;
  const realFetch = window.fetch;
  const settled = () => { window.__pollsSettled++; };
  window.fetch = function (...args) {
    window.__pollsStarted++;
    return realFetch.apply(this, args).then(response => {
      if (response.status !== 200) {
        settled();
        return response;
      }
      const realJson = response.json;
      response.json = function () { return realJson.call(this).finally(settled); };
      return response;
    }, error => {
      settled();
      throw error;
    });
  };
}

// Math.random made repeatable (mulberry32 from `seed`), so effect scenes can
// be compared between runs.
function seedRandom(seed) {
  let a = seed >>> 0;
  Math.random = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Sounds are recorded rather than played: each play() notes the address and
// the volume, and refuses, as a browser without a user gesture does, while
// window.__refusePlay is set.
function recordPlays() {
  window.__plays = [];
  HTMLMediaElement.prototype.play = function () {
    window.__plays.push({ src: new URL(this.src).pathname, volume: this.volume });
    if (window.__refusePlay) return Promise.reject(new DOMException('play() needs a user gesture', 'NotAllowedError'));
    return Promise.resolve();
  };
}

const delay = ms => new Promise(resolve => setTimeout(resolve, ms));

class Overlay {
  constructor(context, page) {
    this.context = context;
    this.page = page;
    this.answer = { status: 500, body: '' };
    this.dataRequests = 0;
    this.otherRequests = [];
    this.icons = new Set();   // object ids whose icon is served; any other id answers 404
    this.iconRequests = [];   // paths of every icon request, in order
    this.twitch = new FakeTwitch();  // every WebSocket of the page
  }

  // Every later poll gets this document.
  serve(doc) {
    this.answer = { status: 200, body: JSON.stringify(doc) };
  }

  // Every later poll gets this status and body, or fails when `abort` is set.
  serveRaw(status, body, abort = false) {
    this.answer = { status, body, abort };
  }

  // Moves the fake clock, firing the page's timers and animation frames,
  // then waits until every poll started meanwhile has been handled.
  async advance(ms) {
    await this.page.clock.runFor(ms);
    await this.idle();
  }

  async idle() {
    for (let waited = 0; ; waited += 5) {
      const [started, settled] = await this.page.evaluate(() => [window.__pollsStarted, window.__pollsSettled]);
      if (settled >= started) return;
      if (waited > 5000) throw new Error(`${started - settled} poll(s) never settled`);
      await delay(5);
    }
  }

  // Waits until `fn` evaluated in the page gives `value`; returns the last result.
  async waitFor(fn, value) {
    for (let waited = 0; ; waited += 5) {
      const result = await this.page.evaluate(fn);
      if (result === value || waited > 5000) return result;
      await delay(5);
    }
  }

  // Waits until every icon has loaded or, failing, removed itself.
  iconsSettled() {
    return this.waitFor(() => [...document.querySelectorAll('img.ic')].every(i => i.complete && i.naturalWidth > 0), true);
  }

  // One more poll answered with `doc`.
  async poll(doc) {
    if (doc !== undefined) this.serve(doc);
    await this.advance(500);
  }

  evaluate(fn, arg) {
    return this.page.evaluate(fn, arg);
  }

  close() {
    return this.context.close();
  }
}

// Opens the overlay page at the paused clock `time`, answering its first poll
// with `doc` (or, with no document, failing it). With `fakeClock` false the
// page runs on the real clock, and with `isolated` it is cross-origin
// isolated, which gives its timers their fine resolution (for timing inside
// the page).
async function openOverlay(browser, doc,
  { time = T0, viewport = { width: 1280, height: 720 }, fakeClock = true, isolated = false, seed = 1 } = {}) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const overlay = new Overlay(context, page);
  if (doc !== undefined) overlay.serve(doc);

  // The installed clock runs in real time until it is paused: start it well
  // before `time` so that a slow, loaded machine still reaches the pause ahead.
  if (fakeClock) {
    await context.clock.install({ time: time - 120000 });
    await context.clock.pauseAt(time);
  }
  await page.addInitScript(countPolls);
  await page.addInitScript(seedRandom, seed);
  await page.addInitScript(recordPlays);

  const image = solidPng(64, 48, [40, 160, 220]);
  await context.route('**/*', route => {
    overlay.otherRequests.push(route.request().url());
    return route.abort();
  });
  const isolation = isolated
    ? { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' } : {};
  await context.route(`${ORIGIN}/overlay`, route =>
    route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', headers: isolation, body: testPageBytes() }));
  await context.route(`${ORIGIN}/overlay/data`, route => {
    overlay.dataRequests++;
    const { status, body, abort } = overlay.answer;
    if (abort) return route.abort('connectionrefused');
    return route.fulfill({ status, contentType: 'application/json', body });
  });
  await context.route(`${ORIGIN}/overlay/image/*`, route =>
    route.fulfill({ status: 200, contentType: 'image/png', body: image }));
  const icon = solidPng(16, 16, [230, 90, 40]);
  await context.route(url => url.origin === ORIGIN && url.pathname.startsWith('/overlay/icon/'), route => {
    const path = new URL(route.request().url()).pathname;
    overlay.iconRequests.push(path);
    const id = decodeURIComponent(path.slice('/overlay/icon/'.length));
    if (!overlay.icons.has(id)) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, contentType: 'image/png', body: icon });
  });

  await context.routeWebSocket(() => true, route => overlay.twitch.handle(route));

  await page.goto(`${ORIGIN}/overlay`);
  await overlay.idle();
  return overlay;
}

module.exports = {
  ORIGIN, PAGE_SOURCE, T0, TEST_VIPS, SHIPPED_VIPS, launchBrowser, pageBytes, screenshotPath, element,
  documentFixture, openOverlay,
};
