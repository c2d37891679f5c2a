// SPDX-License-Identifier: GPL-3.0-or-later
// Measurements of the web page in headless Chromium (not tests; nothing here passes or fails):
//   - the first frame after navigation (the page's own performance.now() at the first frame the
//     web monitor draws), median of 7 fresh loads
//   - a page change with the retrace wait (two fades of 32 frames and the load: 65 retraces at
//     70.086 Hz, 927 ms), from the key press to the viewer waiting for the next key, median of 12
//   - the CPU of all of Chromium's processes while the viewer waits for a key, 3 x 10 s (the run time of all their threads), beside
//     the same browser showing an empty page, runs interleaved
//   - the page's size, each file compressed with gzip -9
// Usage: node bench/web_perf.js DIST (NODE_PATH must find puppeteer-core: bench/web_perf.sh).
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');
const browser = require('../tests/web/browser');

const dist = path.resolve(process.argv[2] || 'dist/web');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => {
  const sorted = values.slice().sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function settled(page) {
  await page.waitForFunction(() => window.viewerPage && window.viewerPage.running &&
                                   window.viewerPage.idle > 0 &&
                                   window.viewerPage.idleTaken === window.viewerPage.keysTaken(),
                             {timeout: 30000, polling: 10});
}

async function idleShare(chrome) {
  const cpu = browser.treeCpuSeconds(chrome.pid), wall = Date.now();
  await sleep(10000);
  return (browser.treeCpuSeconds(chrome.pid) - cpu) / ((Date.now() - wall) / 1000);
}

async function main() {
  let compressed = 0, files = 0;
  const walk = (dir) => {
    for (const name of fs.readdirSync(dir)) {
      const full = path.join(dir, name);
      if (fs.statSync(full).isDirectory()) walk(full);
      else { compressed += zlib.gzipSync(fs.readFileSync(full), {level: 9}).length; files++; }
    }
  };
  walk(dist);
  console.log('size: ' + files + ' files, ' + (compressed / 1024).toFixed(0) + ' KB compressed (gzip -9 each)');

  const server = await browser.serve(dist);
  try {
    const firsts = [];
    for (let i = 0; i < 7; i++) {
      const chrome = await browser.launch(puppeteer, {});
      const page = (await chrome.browser.pages())[0];
      await page.goto(server.url);
      await settled(page);
      firsts.push(await page.evaluate(() => window.viewerPage.firstFrame));
      await chrome.close();
    }
    console.log('first frame: median ' + median(firsts).toFixed(0) + ' ms, all ' +
                firsts.map((t) => t.toFixed(0)).join(' '));

    const chrome = await browser.launch(puppeteer, {});
    const page = (await chrome.browser.pages())[0];
    await page.goto(server.url);
    await settled(page);
    const changes = [];
    for (let i = 0; i < 12; i++) {
      const before = await page.evaluate(() => window.viewerPage.keysTaken());
      const start = await page.evaluate(() => performance.now());
      await page.keyboard.press(i % 8 < 4 ? 'ArrowDown' : 'ArrowUp');
      await page.waitForFunction((k) => window.viewerPage.idleTaken > k, {polling: 5}, before);
      changes.push(await page.evaluate((s) => performance.now() - s, start));
    }
    console.log('page change: median ' + median(changes).toFixed(0) + ' ms (65 retraces: 927 ms), all ' +
                changes.map((t) => t.toFixed(0)).join(' '));

    const blank = await browser.launch(puppeteer, {});
    await (await blank.browser.pages())[0].goto('about:blank');
    await sleep(2000);
    const viewer = [], empty = [];
    for (let i = 0; i < 3; i++) {
      viewer.push(await idleShare(chrome));
      empty.push(await idleShare(blank));
    }
    await blank.close();
    await chrome.close();
    const pct = (values) => values.map((v) => (100 * v).toFixed(2)).join(' ');
    console.log('idle: median ' + (100 * median(viewer)).toFixed(2) + ' % of a core (all ' + pct(viewer) +
                '); an empty page in the same browser: median ' + (100 * median(empty)).toFixed(2) +
                ' % (all ' + pct(empty) + ')');
  } finally {
    await server.close();
  }
}

main().catch((error) => {
  console.error('web_perf: ' + (error && error.stack || error));
  process.exitCode = 1;
});
