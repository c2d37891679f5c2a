// SPDX-License-Identifier: GPL-3.0-or-later
// F706: dosgfx for the page, in a worker so that the viewer keeps running meanwhile: each request is
// one command line, run in a fresh instance of dosgfx.wasm (as a process would be) with the
// page's files in its file system; the reply holds the exit code, the lines of standard error
// and the files the command wrote under the folder asked for (or their zip).
'use strict';
importScripts('dosgfx.js');

let compiled = null;  // dosgfx.wasm, compiled once
function wasm() {
  if (!compiled) {
    // Compiled while it downloads where the server says it is WebAssembly; a server that
    // gives it another type gets it compiled once it is in.
    const whole = () => fetch('dosgfx.wasm', {credentials: 'same-origin'})
      .then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
    compiled = WebAssembly.compileStreaming
      ? WebAssembly.compileStreaming(fetch('dosgfx.wasm', {credentials: 'same-origin'})).catch(whole)
      : whole();
  }
  return compiled;
}

function dirname(path) {
  const slash = path.lastIndexOf('/');
  return slash <= 0 ? '/' : path.slice(0, slash);
}

// Every file under `dir` (its temporary files, which start with ".", left out).
function collect(FS, dir, prefix, into) {
  if (!FS.analyzePath(dir).exists) return;
  for (const name of FS.readdir(dir).sort()) {
    if (name === '.' || name === '..' || name.startsWith('.')) continue;
    const path = dir + '/' + name;
    if (FS.isDir(FS.stat(path).mode)) collect(FS, path, prefix + name + '/', into);
    else into.push({name: prefix + name, bytes: FS.readFile(path)});
  }
}

async function run(request) {
  const module = await wasm();
  const stdout = [], stderr = [];
  const dosgfx = await createDosgfx({
    thisProgram: 'dosgfx',
    print: (text) => stdout.push(text),
    printErr: (text) => stderr.push(text),
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(module, imports).then((made) => receive(made, module));
      return {};
    },
  });
  const FS = dosgfx.FS;
  for (const file of request.files) {
    FS.mkdirTree(dirname(file.path));
    FS.writeFile(file.path, file.bytes);
  }
  FS.mkdirTree(request.collect);  // the folder of the outputs (sheet and import write into one)
  FS.chdir(request.cwd);
  let code = dosgfx.callMain(request.args);
  let outputs = [];
  if (request.zip) {
    const zipped = dosgfx.ccall('dosgfx_zip_tree', 'number', ['string', 'string'],
                                [request.collect, '/' + request.zip]);
    if (zipped === 0) {
      outputs.push({name: request.zip, bytes: FS.readFile('/' + request.zip), type: 'application/zip'});
    } else if (code === 0) {
      code = zipped;
    }
  } else {
    collect(FS, request.collect, '', outputs);
  }
  return {id: request.id, code: code, stdout: stdout, stderr: stderr, outputs: outputs};
}

onmessage = (e) => {
  const request = e.data;
  if (request.prepare) {
    wasm();
    return;
  }
  run(request).then((reply) => {
    postMessage(reply, reply.outputs.map((o) => o.bytes.buffer));
  }, (error) => {
    postMessage({id: request.id, code: 1, stdout: [], stderr: ['dosgfx: ' + error], outputs: []});
  });
};
