// The serve_four_v_four program (the 4v4 test state through the real overlay
// server on a free loopback port), started for the end-to-end page tests.
'use strict';

const { spawn } = require('node:child_process');

const SERVER = process.env.OVERLAY_STATE_SERVER;

// Starts the server with `args`; resolves to its origin and a stop function.
async function startStateServer(args = []) {
  const server = spawn(SERVER, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', chunk => {
      out += chunk;
      const m = /^port (\d+)$/m.exec(out);
      if (m) resolve(Number(m[1]));
    });
    server.on('exit', code => reject(new Error(`the server ended with ${code}: ${out}`)));
  });
  return { origin: `http://127.0.0.1:${port}`, stop: () => server.stdin.end() };
}

module.exports = { SERVER, startStateServer };
