// The Twitch side of the page's chat connection, played by the test. Every
// WebSocket the page opens is routed here (Playwright's routeWebSocket), so no
// socket ever leaves the browser. `answer` decides what a new socket gets:
// "close" (the default, for a page that gets no chat) closes it at once,
// "open" opens it, and "hold" leaves it connecting until the test opens or
// closes it. An open socket records each frame the page sends and takes the
// IRC lines and the close the test gives it.
'use strict';

const delay = ms => new Promise(resolve => setTimeout(resolve, ms));

class FakeSocket {
  constructor(route) {
    this.route = route;
    this.url = route.url();
    this.sent = [];          // every frame the page sent, in order
    this.closed = false;     // the page closed it (or the close this side started came back)
    this.held = new Promise(resolve => { this.release = resolve; });
    route.onMessage(message => this.sent.push(String(message)));
    route.onClose(() => {
      this.closed = true;
      // Completes the close handshake so that the page sees its close event.
      route.close();
    });
  }

  // IRC lines from the server, in one frame, each ended by "\r\n".
  send(...lines) {
    this.route.send(lines.map(line => line + '\r\n').join(''));
  }

  // The server ends the connection, or refuses it while it is held.
  async close() {
    await this.route.close();
    this.release();
  }

  // A held socket opens.
  open() {
    this.release();
  }
}

class FakeTwitch {
  constructor() {
    this.answer = 'close';
    this.sockets = [];
  }

  async handle(route) {
    const socket = new FakeSocket(route);
    this.sockets.push(socket);
    if (this.answer === 'close') await route.close();
    // Until the handler returns, the page's socket stays connecting.
    if (this.answer === 'hold') await socket.held;
  }

  get last() {
    return this.sockets[this.sockets.length - 1];
  }

  // Waits (in real time: the page's answers cross the browser's channel)
  // until `check()` holds; gives up after 5 s and returns the last result.
  async until(check) {
    for (let waited = 0; ; waited += 5) {
      const result = check();
      if (result || waited > 5000) return result;
      await delay(5);
    }
  }

  // Waits for the page's socket number `n` (counted from 1).
  async socket(n) {
    await this.until(() => this.sockets.length >= n);
    if (this.sockets.length < n) throw new Error(`the page opened ${this.sockets.length} socket(s), not ${n}`);
    return this.sockets[n - 1];
  }

  // Waits until `socket` has received `count` frames from the page.
  async sentBy(socket, count) {
    await this.until(() => socket.sent.length >= count);
    return socket.sent;
  }
}

module.exports = { FakeTwitch };
