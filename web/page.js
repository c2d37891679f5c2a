// SPDX-License-Identifier: GPL-3.0-or-later
// The page: starts the viewer (viewer.js, with the web monitor) on the demo set, then on the
// files the user opens or drops, each time in a fresh instance with the files in its own file
// system; runs dosgfx (in toolkit_worker.js) for the export, the contact sheet and the import,
// and hands their outputs over as downloads. Nothing is sent anywhere: the page asks the network
// for its own files only.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const area = $('area');
  const canvas = $('screen');

  // What measurements and tests read (window.viewerPage).
  const stats = {
    firstFrame: null,   // ms after navigation when the first frame was drawn
    frames: 0,
    idle: 0,            // times the viewer settled waiting for a key
    idleTaken: -1,      // key events taken when it last settled
    runs: 0,            // viewers started
    running: false,
    downloads: [],      // names, in order
    messages: [],
    toolkitBusy: false,
  };
  window.viewerPage = stats;
  // The 320 x 200 screen the monitor drew last (its canvas), and the files shown started again
  // with other parameters: for tests and measurements.
  stats.source = () => (current ? current.hooks.monitor.source : null);
  stats.restart = (argv) => startViewer(Object.assign({}, shown, {argv: argv}));
  stats.keysTaken = () => (current ? current.hooks.monitor.keysTaken() : -1);

  let wasmModule = null;  // viewer.wasm, compiled once
  let current = null;     // the running viewer: {instance, hooks, ended}
  let shown = null;       // the file set shown: {files: [{path, bytes}], argv, cwd, label}
  let starting = Promise.resolve();

  // ---------------------------------------------------------------------------------------------
  // Messages and downloads.

  function message(text, kind) {
    const line = document.createElement('div');
    line.textContent = text;
    if (kind) line.className = kind;
    const box = $('messages');
    box.appendChild(line);
    while (box.childNodes.length > 200) box.removeChild(box.firstChild);
    box.scrollTop = box.scrollHeight;
    stats.messages.push(text);
  }

  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], {type: type || 'application/octet-stream'}));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    stats.downloads.push(name);
  }

  function notice(text) {
    const box = $('notice');
    box.textContent = text || '';
    box.hidden = !text;
  }

  // ---------------------------------------------------------------------------------------------
  // The viewer.

  function compiledViewer() {
    if (!wasmModule) {
      // Compiled while it downloads where the server says it is WebAssembly; a server that
      // gives it another type gets it compiled once it is in.
      const whole = () => fetch('viewer.wasm', {credentials: 'same-origin'})
        .then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
      wasmModule = WebAssembly.compileStreaming
        ? WebAssembly.compileStreaming(fetch('viewer.wasm', {credentials: 'same-origin'})).catch(whole)
        : whole();
    }
    return wasmModule;
  }

  function dirname(path) {
    const slash = path.lastIndexOf('/');
    return slash <= 0 ? '/' : path.slice(0, slash);
  }

  // Ends the running viewer in order (as a window close does) and waits until it has.
  function stopViewer() {
    if (!current) return Promise.resolve();
    const running = current;
    running.hooks.monitor.stop();
    return running.ended;
  }

  // Starts a fresh viewer on `set`; the one running ends first.
  function startViewer(set) {
    starting = starting.then(() => stopViewer()).then(() => launch(set)).catch((error) => {
      message('viewer: ' + error, 'error');
    });
    return starting;
  }

  async function launch(set) {
    shown = set;
    notice('');
    let endedResolve;
    const ended = new Promise((resolve) => { endedResolve = resolve; });
    const hooks = {
      area: area,
      canvas: canvas,
      title: (text) => { $('title').textContent = text; },
      inspector: (text) => { $('inspector').textContent = text || '\u00a0'; },
      download: download,
      frame: () => {
        stats.frames++;
        if (stats.firstFrame === null) stats.firstFrame = performance.now();
      },
      idle: (taken) => { stats.idle++; stats.idleTaken = taken; },
      ended: () => {
        stats.running = false;
        if (current && current.hooks === hooks) current = null;
        endedResolve();
      },
    };
    const module = await compiledViewer();
    const instance = await createViewer({
      page: hooks,
      thisProgram: 'viewer',
      print: (text) => message(text),
      printErr: (text) => message(text, 'error'),
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(module, imports).then((made) => receive(made, module));
        return {};
      },
    });
    for (const file of set.files) {
      instance.FS.mkdirTree(dirname(file.path));
      instance.FS.writeFile(file.path, file.bytes);
    }
    instance.FS.chdir(set.cwd);
    current = {instance: instance, hooks: hooks, ended: ended};
    stats.runs++;
    stats.running = true;
    ended.then(() => {
      if (!current && shown === set) {
        notice('The viewer has ended. Press Enter, or click here, to start it again.');
      }
    });
    area.focus({preventScroll: true});
    instance.callMain(set.argv);
  }

  // Enter or a click on the ended screen starts the same files again.
  const ended = () => !current && shown && !$('notice').hidden;
  area.addEventListener('keydown', (e) => {
    if (ended() && e.code === 'Enter') { e.preventDefault(); startViewer(shown); }
  });
  area.addEventListener('click', () => {
    area.focus({preventScroll: true});
    if (ended()) startViewer(shown);
  });
  $('screenshot').addEventListener('click', () => {
    if (current) current.hooks.monitor.screenshot();
    area.focus({preventScroll: true});
  });

  // The visible hint when the screen does not have the keys.
  const focusHint = () => { $('focus-hint').hidden = document.activeElement === area; };
  area.addEventListener('focus', focusHint);
  area.addEventListener('blur', () => setTimeout(focusHint, 0));

  // ---------------------------------------------------------------------------------------------
  // File sets: the demo set, picked files and folders, dropped ones.

  async function demoSet() {
    const names = document.body.dataset.demo.split(/\s+/).filter(Boolean);
    const files = await Promise.all(names.map(async (name) => {
      const response = await fetch('demo/' + encodeURIComponent(name));
      if (!response.ok) throw new Error('demo/' + name + ': ' + response.status);
      return {path: '/demo/' + name, bytes: new Uint8Array(await response.arrayBuffer())};
    }));
    // As `make demo` runs it: in the demo directory, with no parameter.
    return {files: files, argv: [], cwd: '/demo', label: 'demo'};
  }

  // The kinds the viewer's catalogue lists, by extension.
  const PICTURE = /\.(dat|spk|pck|obr|grf|scr)$/i;

  // `picked`: [{path (relative, '/' between folders), file}] of one folder or of loose files.
  async function fileSet(picked, asFolder) {
    const files = await Promise.all(picked.map(async (p) => ({
      path: '/files/' + p.path,
      bytes: new Uint8Array(await p.file.arrayBuffer()),
    })));
    if (!files.length) return null;
    if (!asFolder) {
      // F300, F703: loose files are their directory; when one of them is a picture file (the
      // others its TAB, palettes and the like), the viewer starts at that file.
      const pictures = files.filter((f) => PICTURE.test(f.path));
      const argv = pictures.length === 1 ? [pictures[0].path] : ['/files'];
      const label = pictures.length === 1 ? pictures[0].path.replace(/^\/files\//, '') : 'files';
      return {files: files, argv: argv, cwd: '/files', label: label};
    }
    // F702: a folder is viewed where its files are: the folder itself when it holds any, else the
    // shallowest folder below it that does (the first in name order).
    const directories = files.map((f) => dirname(f.path));
    directories.sort((a, b) => (a.split('/').length - b.split('/').length) || (a < b ? -1 : a > b ? 1 : 0));
    const dir = directories[0];
    return {files: files, argv: [dir], cwd: dir, label: dir.replace(/^\/files\//, '')};
  }

  function pickedFromInput(input, asFolder) {
    return Array.from(input.files).map((file) => ({
      path: asFolder && file.webkitRelativePath ? file.webkitRelativePath : file.name,
      file: file,
    }));
  }

  $('open-folder').addEventListener('change', async (e) => {
    const set = await fileSet(pickedFromInput(e.target, true), true);
    e.target.value = '';
    if (set) startViewer(set);
  });
  $('open-files').addEventListener('change', async (e) => {
    const set = await fileSet(pickedFromInput(e.target, false), false);
    e.target.value = '';
    if (set) startViewer(set);
  });

  // Dropped files and folders (a folder through the entries API, in Firefox and Chromium alike).
  function readEntry(entry, into) {
    if (entry.isFile) {
      return new Promise((resolve, reject) => entry.file((file) => {
        into.push({path: entry.fullPath.replace(/^\//, ''), file: file});
        resolve();
      }, reject));
    }
    const reader = entry.createReader();
    const all = [];
    return new Promise((resolve, reject) => {
      const next = () => reader.readEntries((batch) => {
        if (!batch.length) {
          Promise.all(all.map((child) => readEntry(child, into))).then(resolve, reject);
          return;
        }
        all.push(...batch);
        next();
      }, reject);
      next();
    });
  }

  ['dragenter', 'dragover'].forEach((name) => document.addEventListener(name, (e) => {
    e.preventDefault();
    area.classList.add('dropping');
  }));
  ['dragleave', 'dragend'].forEach((name) => document.addEventListener(name, () => area.classList.remove('dropping')));
  document.addEventListener('drop', async (e) => {
    e.preventDefault();
    area.classList.remove('dropping');
    const items = Array.from(e.dataTransfer.items || []);
    const entries = items.map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry()).filter(Boolean);
    const picked = [];
    let folder = false;
    if (entries.length) {
      folder = entries.length === 1 && entries[0].isDirectory;
      try {
        await Promise.all(entries.map((entry) => readEntry(entry, picked)));
      } catch (error) {
        message('cannot read what was dropped: ' + error, 'error');
        return;
      }
      if (!folder) picked.forEach((p) => { p.path = p.path.replace(/^.*\//, ''); });
    } else {
      Array.from(e.dataTransfer.files).forEach((file) => picked.push({path: file.name, file: file}));
    }
    const set = await fileSet(picked, folder);
    if (set) startViewer(set);
  });

  // ---------------------------------------------------------------------------------------------
  // dosgfx in a worker: one fresh instance per command line.

  let worker = null;
  let nextId = 1;
  const waiting = new Map();

  function toolkit() {
    if (!worker) {
      worker = new Worker('toolkit_worker.js');
      worker.onmessage = (e) => {
        const reply = waiting.get(e.data.id);
        waiting.delete(e.data.id);
        if (reply) reply(e.data);
      };
      worker.onerror = (e) => message('dosgfx: ' + (e.message || 'the worker failed'), 'error');
    }
    return worker;
  }

  // Runs `dosgfx ARGS` in the directory shown, with the files shown (and `extra` files); the
  // outputs are what the command wrote under `collect` (zipped when `zip` is set).
  function runToolkit(args, extra, collect, zip) {
    const set = shown;
    const files = set.files.concat(extra || []).map((f) => ({path: f.path, bytes: f.bytes}));
    return new Promise((resolve) => {
      const id = nextId++;
      waiting.set(id, resolve);
      toolkit().postMessage({id: id, files: files, cwd: set.cwd, args: args, collect: collect, zip: zip});
    });
  }

  const toolkitButtons = ['export', 'sheet', 'import'].map($);
  async function command(what, run) {
    if (stats.toolkitBusy || !shown) return;
    stats.toolkitBusy = true;
    toolkitButtons.forEach((b) => { b.disabled = true; });
    message(what + '\u2026');
    try {
      const result = await run();
      for (const line of result.stderr) message(line, 'error');
      for (const output of result.outputs) download(output.name, output.bytes, output.type);
      if (result.code !== 0) {
        message('dosgfx ' + result.args.join(' ') + ': exit code ' + result.code, 'error');
      } else {
        message(what + ': done, ' + result.outputs.map((o) => o.name).join(', '), 'done');
      }
    } finally {
      stats.toolkitBusy = false;
      toolkitButtons.forEach((b) => { b.disabled = false; });
    }
  }

  // What to name the outputs after: the folder shown, or the one file.
  function baseName() {
    const name = shown.label.replace(/\/+$/, '').replace(/^.*\//, '');
    return name || 'files';
  }

  // The operand of the toolkit's commands: the file a single-file set starts at, else the folder.
  function operand() {
    return shown.argv.length === 1 && shown.argv[0] !== shown.cwd ? shown.argv[0] : '.';
  }

  $('export').addEventListener('click', () => command('Export', async () => {
    const args = ['export', '-o', '/out', operand()];
    const result = await runToolkit(args, [], '/out', baseName() + '-png.zip');
    result.args = args;
    return result;
  }));

  $('sheet').addEventListener('click', () => command('Contact sheet', async () => {
    const args = ['sheet', '-o', '/out/' + baseName() + '-sheet.png', operand()];
    const result = await runToolkit(args, [], '/out', null);
    result.args = args;
    return result;
  }));

  // Import: the pictures go to /import, the output to /result.
  const dialog = $('import-dialog');
  $('import').addEventListener('click', () => {
    if (!shown || stats.toolkitBusy) return;
    if (dialog.showModal) dialog.showModal(); else dialog.setAttribute('open', '');
  });
  $('import-cancel').addEventListener('click', () => dialog.close());
  $('import-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const pictures = Array.from($('import-pictures').files);
    const name = $('import-name').value.trim();
    if (!pictures.length || !name) return;
    const options = $('import-options').value.trim().split(/\s+/).filter(Boolean);
    dialog.close();
    command('Import', async () => {
      // F707: in the order of their names (code units, which is byte order for the names of
      // a game's files).
      pictures.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
      const extra = await Promise.all(pictures.map(async (file) => ({
        path: '/import/' + file.name, bytes: new Uint8Array(await file.arrayBuffer()),
      })));
      const args = ['import'].concat(options, ['-o', '/result/' + name], extra.map((f) => f.path));
      const result = await runToolkit(args, extra, '/result', null);
      result.args = args;
      return result;
    });
  });

  // ---------------------------------------------------------------------------------------------
  // Start: the demo set, and dosgfx made ready once the first picture is up, so that the page
  // needs nothing more from the network.

  compiledViewer();
  demoSet().then(startViewer, (error) => message('cannot load the demo set: ' + error, 'error'));
  // The service worker keeps the site's files, so that the page opens again offline (only where
  // the browser allows one: a page served over HTTPS or from this computer).
  const keepForOffline = () => {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register('offline.js').catch((error) => {
      console.log('the page will not open offline: ' + error);
    });
  };
  const prepare = () => {
    if (!worker) toolkit().postMessage({id: 0, prepare: true});
    keepForOffline();
  };
  const settled = setInterval(() => {
    if (stats.idle > 0) { clearInterval(settled); prepare(); }
  }, 250);
})();
