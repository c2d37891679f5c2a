// SPDX-License-Identifier: GPL-3.0-or-later
// The web page in headless Chromium against the Linux programs: every screen of a walk through
// the demo set and a fixture of every kind equals the Linux viewer's F12 screenshot after the same
// keys, and the page's own F12 download is the same bytes; files picked through the page's file
// inputs show as the viewer shows them (a single file starts at that file); the export zip, the
// contact sheet and an import's downloads are the bytes the Linux dosgfx writes; the page asks
// for nothing but its own files. The timing and idle figures are measured and printed.
//
//   node web_test.js --dist DIR --viewer PATH --dosgfx PATH --samples DIR --work DIR
//
// Ends with "tests: P passed, F failed, S skipped" and one line per case that did not pass.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const {execFileSync, spawnSync} = require('child_process');
const puppeteer = require('puppeteer-core');
const browser = require('./browser');
const png = require('./png');

const PYTHON = '/usr/bin/python3';  // the system Python, which has Pillow
const HERE = __dirname;

function options() {
  const o = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = path.resolve(argv[i + 1]);
  for (const name of ['dist', 'viewer', 'dosgfx', 'samples', 'work']) {
    if (!o[name]) throw new Error('usage: web_test.js --dist DIR --viewer PATH --dosgfx PATH --samples DIR --work DIR');
  }
  return o;
}
const opt = options();

// ---------------------------------------------------------------------------------------------
// Cases.

const results = [];
const figures = [];
function skip(name, reason) {
  results.push({name: name, ok: true, skipped: reason});
  console.log('skipped: ' + name + ': ' + reason);
}

async function test(name, body) {
  const started = Date.now();
  try {
    await body();
    results.push({name: name, ok: true});
    console.log('ok: ' + name + ' (' + ((Date.now() - started) / 1000).toFixed(1) + ' s)');
  } catch (error) {
    results.push({name: name, ok: false});
    console.log('FAILED: ' + name + ': ' + (error && error.stack || error));
  }
}

function figure(text) {
  figures.push(text);
  console.log('figure: ' + text);
}

const median = (values) => {
  const sorted = values.slice().sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// ---------------------------------------------------------------------------------------------
// The Linux side: the fixture, the viewer's screenshots, dosgfx's outputs.

const DEMO = ['INTERWIN.DAT', 'TILES.DAT', 'EMBLEM.SPK', 'ROBOTS.PCK', 'ROBOTS.TAB', 'ROBOT.OBR',
              'NEBULA.GRF', 'SUNSET.SCR', 'paleta1.pal', 'paleta2.pal'];

function copyDir(from, to, names) {
  fs.rmSync(to, {recursive: true, force: true});
  fs.mkdirSync(to, {recursive: true});
  for (const name of names || fs.readdirSync(from)) fs.copyFileSync(path.join(from, name), path.join(to, name));
  return to;
}

function linuxScreens(dir, params, keys, out) {
  const copy = copyDir(dir, path.join(opt.work, 'linux-run'));
  const result = spawnSync(PYTHON, [path.join(HERE, 'linux_screens.py'), '--viewer', opt.viewer,
    '--dir', copy, '--out', out].concat(...params.map((p) => ['--param', p]), keys.map((k) => k.x)),
  {encoding: 'utf8'});
  if (result.status !== 0) throw new Error('linux_screens.py: ' + result.stderr);
  const shots = [];
  for (let n = 0; n <= keys.length; n++) {
    const base = path.join(out, String(n).padStart(4, '0'));
    const shot = fs.readFileSync(base + '.png');
    shot.title = fs.readFileSync(base + '.title', 'utf8');
    shots.push(shot);
  }
  return shots;
}

function dosgfx(cwd, args) {
  const result = spawnSync(opt.dosgfx, args, {cwd: cwd, encoding: 'buffer'});
  return {code: result.status, stderr: result.stderr.toString('utf8').split('\n').filter(Boolean)};
}

// Every file under `dir`, by its path below it.
function tree(dir, prefix, into) {
  into = into || new Map();
  for (const name of fs.readdirSync(dir).sort()) {
    const full = path.join(dir, name);
    if (fs.statSync(full).isDirectory()) tree(full, (prefix || '') + name + '/', into);
    else into.set((prefix || '') + name, fs.readFileSync(full));
  }
  return into;
}

function sameTrees(actual, expected, what) {
  assert.deepStrictEqual([...actual.keys()], [...expected.keys()], what + ': the files differ');
  for (const [name, bytes] of expected) {
    assert.ok(actual.get(name).equals(bytes), what + ': ' + name + ' is not the same bytes');
  }
}

// ---------------------------------------------------------------------------------------------
// The browser side.

// The keys of a walk: xdotool's name and the page's keys (a combination pressed in order).
const KEY = {
  down: {x: 'Down', web: ['ArrowDown']},
  up: {x: 'Up', web: ['ArrowUp']},
  right: {x: 'Right', web: ['ArrowRight']},
  left: {x: 'Left', web: ['ArrowLeft']},
  plus: {x: 'plus', web: ['Shift', 'Equal']},
  minus: {x: 'minus', web: ['Minus']},
  space: {x: 'space', web: ['Space']},
};

// Through every entry: pages, scrolling and the palette at each, then the next; back up at the end.
function walk(entries) {
  const keys = [];
  for (let i = 0; i < entries; i++) {
    keys.push(KEY.right, KEY.right, KEY.left, KEY.plus, KEY.plus, KEY.minus, KEY.space);
    if (i < entries - 1) keys.push(KEY.down);
  }
  keys.push(KEY.up, KEY.up, KEY.space);
  return keys;
}

// Downloads: saved under their GUIDs, so that none replaces another; next() gives the next one
// that completed.
async function downloads(chrome, dir) {
  fs.rmSync(dir, {recursive: true, force: true});
  fs.mkdirSync(dir, {recursive: true});
  const session = await chrome.browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allowAndName', downloadPath: dir,
                                                     eventsEnabled: true});
  const names = new Map();
  const done = [];
  let wake = null;
  session.on('Browser.downloadWillBegin', (e) => names.set(e.guid, e.suggestedFilename));
  session.on('Browser.downloadProgress', (e) => {
    if (e.state !== 'completed') return;
    done.push({name: names.get(e.guid), bytes: fs.readFileSync(path.join(dir, e.guid))});
    if (wake) wake();
  });
  return {
    next: async (timeout) => {
      const deadline = Date.now() + (timeout || 20000);
      while (!done.length) {
        if (Date.now() > deadline) throw new Error('no download arrived');
        await new Promise((resolve) => { wake = resolve; setTimeout(resolve, 100); });
      }
      return done.shift();
    },
    pending: () => done.length,
  };
}

async function pageKeys(page, keys) {
  const before = await page.evaluate(() => window.viewerPage.keysTaken());
  for (const name of keys) await page.keyboard.down(name);
  for (const name of keys.slice().reverse()) await page.keyboard.up(name);
  await page.waitForFunction((k) => window.viewerPage.idleTaken >= k, {timeout: 20000, polling: 10},
                             before + keys.length);
}

async function settled(page) {
  await page.waitForFunction(() => window.viewerPage.running && window.viewerPage.idle > 0 &&
                                   window.viewerPage.idleTaken === window.viewerPage.keysTaken(),
                             {timeout: 20000, polling: 10});
}

// The screen the monitor drew (320 x 200 RGBA) and whether the visible canvas shows it enlarged
// pixel for pixel.
async function pageScreen(page) {
  const result = await page.evaluate(() => {
    const source = window.viewerPage.source();
    const rgba = source.getContext('2d').getImageData(0, 0, 320, 200).data;
    const canvas = document.getElementById('screen');
    const k = canvas.width / 320;
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let wrong = 0;
    for (let y = 0; y < 200; y += 7) {
      for (let x = 0; x < 320; x += 5) {
        const a = 4 * (y * 320 + x), b = 4 * ((y * k + (k >> 1)) * canvas.width + x * k + (k >> 1));
        for (let c = 0; c < 4; c++) if (rgba[a + c] !== shown[b + c]) { wrong++; break; }
      }
    }
    let text = '';
    for (let i = 0; i < rgba.length; i += 0x8000) text += String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000));
    return {rgba: btoa(text), wrong: wrong, preScale: k, integral: Number.isInteger(k)};
  });
  return {rgba: Buffer.from(result.rgba, 'base64'), wrong: result.wrong, integral: result.integral};
}

// The page's screen, its title line and its F12 screenshot against the Linux viewer's screenshot
// and window title.
// `dirs` ([Linux's, the page's]) when the directory as typed differs: the title names it.
let lastShot = 0;
async function compareScreen(page, saved, linuxShot, what, dirs) {
  let title = linuxShot.title;
  if (dirs) {
    const [from, to] = dirs.map((d) => 'viewer \u2014 ' + d);
    title = title === from ? to : title.replace(from + '/', to + '/');
  }
  assert.strictEqual(await page.$eval('#title', (e) => e.textContent), title, what + ': the title line');
  const screen = await pageScreen(page);
  assert.ok(screen.integral, what + ': the canvas is not an integer enlargement');
  assert.strictEqual(screen.wrong, 0, what + ': the visible canvas does not show the screen');
  const expected = png.toRgba(png.readIndexed(linuxShot));
  if (!screen.rgba.equals(Buffer.from(expected))) {
    let wrong = 0;
    for (let i = 0; i < expected.length; i += 4) if (screen.rgba.readUInt32BE(i) !== Buffer.from(expected.buffer, i, 4).readUInt32BE(0)) wrong++;
    throw new Error(what + ': ' + wrong + ' pixels differ from the Linux viewer\'s screenshot');
  }
  // Chromium lets a page start about ten downloads a second; more are dropped.
  const wait = lastShot + 150 - Date.now();
  if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
  lastShot = Date.now();
  if (!saved) return;  // a browser whose downloads the test does not see
  await pageKeys(page, ['F12']);
  const shot = await saved.next();
  assert.match(shot.name, /^viewer-\d{4}\.png$/, what + ': the screenshot\'s name');
  assert.ok(shot.bytes.equals(linuxShot), what + ': the F12 screenshot is not the Linux viewer\'s bytes');
}

async function walkAndCompare(page, saved, keys, linux, what) {
  await settled(page);
  await compareScreen(page, saved, linux[0], what + ', first screen');
  for (let n = 0; n < keys.length; n++) {
    await pageKeys(page, keys[n].web);
    await compareScreen(page, saved, linux[n + 1], what + ', after key ' + (n + 1) + ' (' + keys[n].x + ')');
  }
}

// Picks `files` through the file input `selector` (DevTools' DOM.setFileInputFiles).
async function pick(page, selector, files) {
  const input = await page.$(selector);
  const runs = await page.evaluate(() => window.viewerPage.runs);
  await input.uploadFile(...files);
  await page.waitForFunction((n) => window.viewerPage.runs > n, {timeout: 20000}, runs);
  await settled(page);
}

async function messagesSince(page, count) {
  return page.evaluate((n) => window.viewerPage.messages.slice(n), count);
}

async function toolkitDone(page) {
  await page.waitForFunction(() => !window.viewerPage.toolkitBusy, {timeout: 60000, polling: 50});
}

function unzip(bytes, dir) {
  const file = dir + '.zip';
  fs.rmSync(dir, {recursive: true, force: true});
  fs.writeFileSync(file, bytes);
  execFileSync(PYTHON, ['-m', 'zipfile', '-t', file]);  // every CRC checked by another reader
  execFileSync(PYTHON, ['-m', 'zipfile', '-e', file, dir]);
  return tree(dir);
}

// ---------------------------------------------------------------------------------------------

async function main() {
  fs.mkdirSync(opt.work, {recursive: true});
  const fixture = path.join(opt.work, 'fixture');
  execFileSync(PYTHON, [path.join(HERE, 'make_fixture.py'), fixture, '--dosgfx', opt.dosgfx]);
  const demo = copyDir(opt.samples, path.join(opt.work, 'demo'), DEMO);
  // The catalogue's entries: a line each from dosgfx list, those that fail to load included.
  const catalogueSize = (dir) => spawnSync(opt.dosgfx, ['list', '.'], {cwd: dir, encoding: 'utf8'})
    .stdout.split('\n').filter(Boolean).length;
  const demoKeys = walk(catalogueSize(demo));
  const fixtureKeys = walk(catalogueSize(fixture));
  const linuxDemo = linuxScreens(demo, ['.', '/v'], demoKeys, path.join(opt.work, 'linux-demo'));
  const linuxFixture = linuxScreens(fixture, ['.', '/v'], fixtureKeys, path.join(opt.work, 'linux-fixture'));

  const fixtureFiles = fs.readdirSync(fixture).sort().map((name) => path.join(fixture, name));
  const server = await browser.serve(opt.dist);
  const chrome = await browser.launch(puppeteer, {size: '1100,1000'});
  const foreign = [];
  try {
    const page = (await chrome.browser.pages())[0];
    page.on('request', (request) => {
      if (!request.url().startsWith(server.url) && !request.url().startsWith('blob:') &&
          !request.url().startsWith('data:')) foreign.push(request.url());
    });
    page.on('pageerror', (error) => console.log('page error: ' + error.message));
    await page.setViewport({width: 1024, height: 900});
    const saved = await downloads(chrome, path.join(opt.work, 'downloads'));

    await test('the demo set shows first, in the first frame within the figures below', async () => {
      await page.goto(server.url);
      await settled(page);
      const firstFrame = await page.evaluate(() => window.viewerPage.firstFrame);
      figure('first frame ' + firstFrame.toFixed(0) + ' ms after navigation');
      const linux = linuxScreens(demo, [], [], path.join(opt.work, 'linux-demo-start'));
      await compareScreen(page, saved, linux[0], 'the demo set at start',
                          [path.join(opt.work, 'linux-run'), '/demo']);
    });

    await test('page changes take 65 retraces at 70.086 Hz', async () => {
      const times = [];
      for (let i = 0; i < 6; i++) {
        const start = await page.evaluate(() => performance.now());
        await pageKeys(page, [i < 3 ? 'ArrowDown' : 'ArrowUp']);
        times.push(await page.evaluate((s) => performance.now() - s, start));
      }
      figure('page change median ' + median(times).toFixed(0) + ' ms (65 retraces: 927 ms), all: ' +
             times.map((t) => t.toFixed(0)).join(' '));
    });

    await test('idle: the figure of all of Chromium\'s processes', async () => {
      await settled(page);
      await new Promise((resolve) => setTimeout(resolve, 1500));
      const cpu0 = browser.treeCpuSeconds(chrome.pid), wall0 = Date.now();
      await new Promise((resolve) => setTimeout(resolve, 10000));
      const share = (browser.treeCpuSeconds(chrome.pid) - cpu0) / ((Date.now() - wall0) / 1000);
      figure('idle ' + (100 * share).toFixed(2) + ' % of a core over 10 s (all Chromium processes)');
    });

    await test('the pixel inspector and the title line under the canvas', async () => {
      const box = await (await page.$('#area')).boundingBox();
      const canvas = await (await page.$('#screen')).boundingBox();
      const linux = png.readIndexed(linuxDemo[0]);
      // The screen's pixel (100, 50), at its centre in the page.
      await page.mouse.move(canvas.x + (100.5 * canvas.width) / 320, canvas.y + (50.5 * canvas.height) / 200);
      const index = linux.indices[50 * 320 + 100];
      const [r, g, b] = linux.palette[index];
      const hex = (v) => v.toString(16).toUpperCase().padStart(2, '0');
      const six = (v) => v >> 2;
      const expected = '100, 50: index ' + index + ', #' + hex(r) + hex(g) + hex(b) +
                       ' (DAC ' + six(r) + ' ' + six(g) + ' ' + six(b) + ')';
      await page.waitForFunction((t) => document.getElementById('inspector').textContent === t, {timeout: 5000}, expected);
      await page.mouse.move(box.x - 5, box.y - 5);
      await page.waitForFunction(() => document.getElementById('inspector').textContent.trim() === '', {timeout: 5000});
    });

    await test('the walk through the demo set shows the Linux viewer\'s screens', async () => {
      await page.evaluate(() => window.viewerPage.restart(['.', '/v']));
      await page.waitForFunction(() => window.viewerPage.runs >= 2);
      await walkAndCompare(page, saved, demoKeys, linuxDemo, 'demo');
    });

    await test('files picked with "Open files" show as the viewer shows their directory', async () => {
      await pick(page, '#open-files', fixtureFiles);
      const linux = linuxScreens(fixture, ['.'], [], path.join(opt.work, 'linux-fixture-start'));
      await compareScreen(page, saved, linux[0], 'the picked files', ['.', '/files']);
    });

    await test('the walk through the fixture shows the Linux viewer\'s screens', async () => {
      await page.evaluate(() => window.viewerPage.restart(['.', '/v']));
      await page.waitForFunction(() => window.viewerPage.running);
      await walkAndCompare(page, saved, fixtureKeys, linuxFixture, 'fixture');
    });

    await test('a picture file picked with its TAB starts at that file, as the viewer given that file does', async () => {
      await pick(page, '#open-files', [path.join(fixture, 'MANY.PCK'), path.join(fixture, 'MANY.TAB')]);
      const copy = copyDir(fixture, path.join(opt.work, 'single'), ['MANY.PCK', 'MANY.TAB']);
      const keys = [KEY.right, KEY.right];
      const linux = linuxScreens(copy, ['MANY.PCK'], keys, path.join(opt.work, 'linux-single'));
      await compareScreen(page, saved, linux[0], 'MANY.PCK alone', ['.', '/files']);
      for (let n = 0; n < keys.length; n++) {
        await pageKeys(page, keys[n].web);
        await compareScreen(page, saved, linux[n + 1], 'MANY.PCK alone, page ' + (n + 2), ['.', '/files']);
      }
    });

    await test('a folder picked with "Open folder" shows as the viewer shows it', async () => {
      await pick(page, '#open-folder', [fixture]);
      const linux = linuxScreens(fixture, ['.'], [KEY.down], path.join(opt.work, 'linux-folder'));
      await compareScreen(page, saved, linux[0], 'the folder', ['.', '/files/fixture']);
      await pageKeys(page, KEY.down.web);
      await compareScreen(page, saved, linux[1], 'the folder, second file', ['.', '/files/fixture']);
    });

    await test('"Export PNGs" downloads the zip of what the Linux dosgfx export writes', async () => {
      const out = path.join(opt.work, 'linux-export');
      fs.rmSync(out, {recursive: true, force: true});
      const run = copyDir(fixture, path.join(opt.work, 'export-run'));
      const linux = dosgfx(run, ['export', '-o', out, '.']);
      const before = (await page.evaluate(() => window.viewerPage.messages.length));
      await page.click('#export');
      const zip = await saved.next(60000);
      await toolkitDone(page);
      assert.strictEqual(zip.name, 'fixture-png.zip');
      sameTrees(unzip(zip.bytes, path.join(opt.work, 'page-export')), tree(out), 'export');
      const messages = await messagesSince(page, before);
      for (const line of linux.stderr) assert.ok(messages.includes(line), 'the page does not show "' + line + '"');
      assert.ok(messages.includes('dosgfx export -o /out .: exit code ' + linux.code), 'the exit code is not shown');
    });

    await test('"Contact sheet" downloads the Linux dosgfx sheet', async () => {
      const run = copyDir(fixture, path.join(opt.work, 'sheet-run'));
      const linux = dosgfx(run, ['sheet', '-o', path.join(opt.work, 'linux-sheet.png'), '.']);
      assert.strictEqual(linux.code, 2);  // BROKEN.OBR fails to load: its cell shows the failure screen
      await page.click('#sheet');
      const sheet = await saved.next(60000);
      await toolkitDone(page);
      assert.strictEqual(sheet.name, 'fixture-sheet.png');
      assert.ok(sheet.bytes.equals(fs.readFileSync(path.join(opt.work, 'linux-sheet.png'))), 'the sheet differs');
    });

    // Imports: pictures exported by the Linux dosgfx (as its sidecars name them), imported by both.
    const exported = path.join(opt.work, 'linux-export');
    const images = (sidecar) => JSON.parse(fs.readFileSync(path.join(exported, sidecar), 'utf8'))
      .images.map((image) => image.file);
    const imports = [
      {what: 'an OBR from one PNG', name: 'BACK.OBR', pictures: () => images('SMALL.OBR.json'), options: ''},
      {what: 'a PCK and its TAB from three PNGs', name: 'SOME.PCK',
       pictures: () => images('MANY.PCK.json').slice(0, 3), options: '--top-offset 2'},
      {what: 'an SCR of the wrong size, refused', name: 'BAD.SCR', pictures: () => images('SMALL.OBR.json'),
       options: '', refused: true},
    ];
    // True colour mapped onto the palette with each dither, and an own palette: the page's maths
    // library must give the indices Linux's gives.
    const smooth = () => {
      const made = spawnSync(PYTHON, [path.join(HERE, '..', 'support', 'smooth_picture.py'),
                                      path.join(exported, 'smooth.png')]);
      assert.strictEqual(made.status, 0, String(made.stderr));
      return ['smooth.png'];
    };
    for (const dither of ['none', 'floyd-steinberg', 'ordered', 'bayer']) {
      imports.push({what: 'an OBR from true colour, --dither ' + dither, name: 'SMOOTH.OBR', pictures: smooth,
                    options: '--dither ' + dither});
    }
    imports.push({what: 'a GRF from true colour with its own palette', name: 'SMOOTH.GRF', pictures: smooth, options: ''},
                 {what: 'an OBR from true colour by sRGB components', name: 'RGB.OBR', pictures: smooth,
                  options: '--match rgb --dither floyd-steinberg'});
    for (const c of imports) {
      await test('"Import" downloads what the Linux dosgfx import writes: ' + c.what, async () => {
        const run = copyDir(fixture, path.join(opt.work, 'import-run'));
        const inputs = path.join(run, 'pictures');
        fs.mkdirSync(inputs);
        const files = c.pictures().map((p, i) => {
          const to = path.join(inputs, String(i).padStart(3, '0') + '-' + path.basename(p));
          fs.copyFileSync(path.join(exported, p), to);
          return to;
        });
        const result = path.join(run, 'result');
        fs.mkdirSync(result);
        const options = c.options ? c.options.split(' ') : [];
        const linux = dosgfx(run, ['import'].concat(options, ['-o', path.join(result, c.name)], files));
        const expected = tree(result);
        assert.strictEqual(expected.size === 0, Boolean(c.refused), 'the Linux import wrote ' + expected.size + ' files');
        const before = (await page.evaluate(() => window.viewerPage.messages.length));
        await page.click('#import');
        const input = await page.$('#import-pictures');
        await input.uploadFile(...files);
        await page.$eval('#import-name', (e, v) => { e.value = v; }, c.name);
        await page.$eval('#import-options', (e, v) => { e.value = v; }, c.options);
        await page.click('#import-run');
        await page.waitForFunction((n) => window.viewerPage.messages.length > n + 1 && !window.viewerPage.toolkitBusy,
                                   {timeout: 60000}, before);
        const got = new Map();
        for (let n = 0; n < expected.size; n++) {
          const file = await saved.next(20000);
          got.set(file.name, file.bytes);
        }
        assert.deepStrictEqual([...got.keys()].sort(), [...expected.keys()].sort());
        for (const [name, bytes] of expected) assert.ok(got.get(name).equals(bytes), name + ' differs');
        const messages = await messagesSince(page, before);
        for (const line of linux.stderr) {
          const shown = line.split(inputs + '/').join('/import/').split(result + '/').join('/result/');
          assert.ok(messages.includes(shown), 'the page does not show "' + shown + '" (it shows ' + JSON.stringify(messages) + ')');
        }
        if (linux.code !== 0) assert.ok(messages.some((m) => m.endsWith(': exit code ' + linux.code)));
      });
    }

    await test('a folder, and a picture file with its TAB, dropped on the page show as the viewer shows them', async () => {
      const cdp = await page.createCDPSession();
      const box = await (await page.$('#area')).boundingBox();
      const drop = async (files) => {
        const at = {x: box.x + box.width / 2, y: box.y + box.height / 2};
        const data = {items: [], files: files, dragOperationsMask: 1};
        const runs = await page.evaluate(() => window.viewerPage.runs);
        for (const type of ['dragEnter', 'dragOver', 'drop']) {
          await cdp.send('Input.dispatchDragEvent', Object.assign({type: type, data: data}, at));
        }
        await page.waitForFunction((n) => window.viewerPage.runs > n, {timeout: 20000}, runs);
        await settled(page);
      };
      await drop([fixture]);
      const folder = linuxScreens(fixture, ['.'], [], path.join(opt.work, 'linux-folder-drop'));
      await compareScreen(page, saved, folder[0], 'the dropped folder', ['.', '/files/fixture']);
      await drop([path.join(fixture, 'MANY.PCK'), path.join(fixture, 'MANY.TAB')]);
      const copy = copyDir(fixture, path.join(opt.work, 'single'), ['MANY.PCK', 'MANY.TAB']);
      const single = linuxScreens(copy, ['MANY.PCK'], [], path.join(opt.work, 'linux-single-drop'));
      await compareScreen(page, saved, single[0], 'the dropped MANY.PCK and MANY.TAB', ['.', '/files']);
    });

    await test('Esc ends the viewer in order, and Enter starts it again', async () => {
      await page.focus('#area');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !window.viewerPage.running &&
                                       !document.getElementById('notice').hidden, {timeout: 10000});
      const runs = await page.evaluate(() => window.viewerPage.runs);
      await page.keyboard.press('Enter');
      await page.waitForFunction((n) => window.viewerPage.runs > n, {timeout: 10000}, runs);
      await settled(page);
    });

    await test('a server that does not call .wasm WebAssembly serves a page that works', async () => {
      const plain = await browser.serve(opt.dist, {'.wasm': 'application/octet-stream'});
      try {
        const other = await chrome.browser.newPage();
        await other.goto(plain.url);
        await settled(other);
        const linux = linuxScreens(demo, [], [], path.join(opt.work, 'linux-demo-start'));
        await compareScreen(other, null, linux[0], 'served as octet-stream', [path.join(opt.work, 'linux-run'), '/demo']);
        await other.close();
      } finally {
        await plain.close();
      }
    });

    await test('once loaded, the page opens again and exports with the server gone', async () => {
      const site = await browser.serve(opt.dist);
      const other = await chrome.browser.newPage();
      try {
        await other.goto(site.url);
        await settled(other);
        const kept = await other.evaluate(() => Promise.race([
          navigator.serviceWorker.ready.then(() => 'ready'),
          new Promise((resolve) => setTimeout(() => resolve('no service worker after 20 s'), 20000))]));
        assert.strictEqual(kept, 'ready');
        site.down();
        await other.reload();
        await settled(other);
        const linux = linuxScreens(demo, [], [], path.join(opt.work, 'linux-demo-start'));
        await compareScreen(other, null, linux[0], 'opened again offline', [path.join(opt.work, 'linux-run'), '/demo']);
        const out = path.join(opt.work, 'linux-demo-export');
        fs.rmSync(out, {recursive: true, force: true});
        const run = copyDir(demo, path.join(opt.work, 'demo-export-run'));
        assert.strictEqual(dosgfx(run, ['export', '-o', out, '.']).code, 0);
        await other.click('#export');
        const zip = await saved.next(60000);
        await toolkitDone(other);
        sameTrees(unzip(zip.bytes, path.join(opt.work, 'page-demo-export')), tree(out), 'offline export');
      } finally {
        await other.close();
        await site.close();
      }
    });

    await test('the whole page is at most 600 KB compressed', async () => {
      let compressed = 0;
      for (const [, bytes] of tree(opt.dist)) compressed += zlib.gzipSync(bytes, {level: 9}).length;
      figure('size ' + (compressed / 1024).toFixed(0) + ' KB compressed (gzip -9, each file)');
      assert.ok(compressed <= 600 * 1024, (compressed / 1024).toFixed(0) + ' KB');
    });

    await test('the page asked for nothing but its own files', async () => {
      assert.deepStrictEqual(foreign, []);
      const own = new Set([...tree(opt.dist).keys()].map((name) => '/' + name));
      own.add('/');
      const others = server.requests.map((url) => decodeURIComponent(url.split('?')[0])).filter((url) => !own.has(url));
      assert.deepStrictEqual(others, [], 'requests for files the site does not have');
    });
  } finally {
    await chrome.close();
  }

  // Firefox: the same page, the same screens (its downloads are not looked at).
  const firefox = await browser.launchFirefox(puppeteer).catch((error) => {
    console.log('Firefox did not start: ' + error.message);
    return undefined;
  });
  const name = 'Firefox shows the demo set, takes the keys and picked files, as the viewer does';
  if (firefox === null) {
    skip(name, 'no firefox-esr or firefox on PATH (scripts/install-deps web installs it)');
  } else {
    await test(name, async () => {
      assert.ok(firefox, 'Firefox could not be started');
      try {
        const page = (await firefox.browser.pages())[0];
        await page.goto(server.url);
        await settled(page);
        const start = linuxScreens(demo, [], [KEY.down], path.join(opt.work, 'linux-firefox'));
        await compareScreen(page, null, start[0], 'Firefox, the demo set', [path.join(opt.work, 'linux-run'), '/demo']);
        await pageKeys(page, KEY.down.web);
        await compareScreen(page, null, start[1], 'Firefox, the second file', [path.join(opt.work, 'linux-run'), '/demo']);
        await pick(page, '#open-files', fixtureFiles);
        const picked = linuxScreens(fixture, ['.'], [], path.join(opt.work, 'linux-fixture-start'));
        await compareScreen(page, null, picked[0], 'Firefox, the picked files', ['.', '/files']);
      } finally {
        await firefox.close();
      }
    });
  }
  await server.close();
}

main().catch((error) => {
  console.log('FAILED: the test could not run: ' + (error && error.stack || error));
  results.push({name: 'the test run', ok: false});
}).then(() => {
  const failed = results.filter((r) => !r.ok);
  const skipped = results.filter((r) => r.skipped);
  for (const f of failed) console.log('failed: ' + f.name);
  console.log('figures: ' + figures.join('; '));
  console.log('tests: ' + (results.length - failed.length - skipped.length) + ' passed, ' + failed.length +
              ' failed, ' + skipped.length + ' skipped');
  process.exitCode = failed.length ? 1 : 0;
});
