// SPDX-License-Identifier: GPL-3.0-or-later
// What the web page's test and benchmark share: a static server of dist/web on 127.0.0.1 that
// records every request (the page must ask for its own files only), Debian's Chromium started
// headless through puppeteer-core, and the CPU time of all of Chromium's processes.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.png': 'image/png',
};

// Serves `root`; resolves to {url, requests, close, down}. `types` replaces some of the content types
// (a server that does not know .wasm).
function serve(root, types) {
  const typeOf = Object.assign({}, TYPES, types || {});
  const requests = [];
  let down = false;
  const server = http.createServer((req, res) => {
    if (down) {  // as if the network were gone: no answer at all
      req.socket.destroy();
      return;
    }
    requests.push(req.url);
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': typeOf[path.extname(file)] || 'application/octet-stream',
                        'Cache-Control': 'no-store'});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: 'http://127.0.0.1:' + server.address().port + '/',
    requests: requests,
    close: () => new Promise((done) => { server.close(done); server.closeAllConnections(); }),
    // From now on every request goes unanswered.
    down: () => { down = true; server.closeAllConnections(); },
  })));
}

// Chromium: CHROMIUM, else the first of chromium and chromium-browser on PATH.
function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (e) { /* next */ }
    }
  }
  return null;
}

// Firefox: FIREFOX, else the first of firefox-esr and firefox on PATH.
function firefoxPath() {
  if (process.env.FIREFOX) return process.env.FIREFOX;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['firefox-esr', 'firefox']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (e) { /* next */ }
    }
  }
  return null;
}

// Headless Firefox (through WebDriver BiDi) with a fresh profile.
async function launchFirefox(puppeteer) {
  const executable = firefoxPath();
  if (!executable) return null;
  const browser = await puppeteer.launch({browser: 'firefox', executablePath: executable,
                                          headless: true, args: ['--width=1024', '--height=900']});
  return {browser: browser, close: () => browser.close()};
}

// Headless Chromium with a fresh profile, nothing of its own on the network, and --no-sandbox
// only when running as root (where its sandbox cannot start).
async function launch(puppeteer, options) {
  const executable = chromiumPath();
  if (!executable) throw new Error('no chromium on PATH (or set CHROMIUM)');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'web-test-profile-'));
  // Many downloads from one page (a screenshot after every key) are allowed, as a user allows
  // them when the browser asks.
  fs.mkdirSync(path.join(profile, 'Default'));
  fs.writeFileSync(path.join(profile, 'Default', 'Preferences'), JSON.stringify(
    {profile: {default_content_setting_values: {automatic_downloads: 1}}}));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--user-data-dir=' + profile, '--window-size=' + (options.size || '1024,900')];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: executable, headless: true,
                                          args: args, ignoreDefaultArgs: ['--enable-automation']});
  const process_ = browser.process();
  return {
    browser: browser,
    pid: process_ ? process_.pid : null,
    close: async () => {
      await browser.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

// The CPU time in seconds of `pid` and every process below it: the run time of all their threads
// (/proc/PID/task/TID/schedstat, in nanoseconds, far finer than the 10 ms ticks of /proc/PID/stat).
function treeCpuSeconds(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch (e) { /* gone */ }
  }
  let total = 0;
  const stack = [pid];
  while (stack.length) {
    const process_ = stack.pop();
    try {
      for (const task of fs.readdirSync('/proc/' + process_ + '/task')) {
        total += Number(fs.readFileSync('/proc/' + process_ + '/task/' + task + '/schedstat', 'utf8').split(' ')[0]);
      }
    } catch (e) { /* gone */ }
    stack.push(...(children.get(process_) || []));
  }
  return total / 1e9;
}

module.exports = {serve, launch, launchFirefox, chromiumPath, treeCpuSeconds};
