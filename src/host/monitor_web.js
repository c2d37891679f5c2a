// SPDX-License-Identifier: GPL-3.0-or-later
// The page's side of the web monitor (monitor_web.cpp), linked into viewer.js: the canvas, the
// queue of page events (keys, the pointer, the screen area's size, the page closing) and the one
// wait, which returns to the browser until a timer or the next event. The page passes its screen
// area (an element holding a canvas) and its hooks as `Module.page` when it creates the viewer.
mergeInto(LibraryManager.library, {
  $WebMonitor: {
    queue: [],
    resume: null,  // ends the wait in progress
    page: null,
    area: null,
    canvas: null,
    source: null,  // the 320 x 200 screen, which the canvas shows enlarged
    listeners: [],
    deviceWidth: 0,
    deviceHeight: 0,
    keysTaken: 0,  // key events the monitor has taken, for the page's measurements
    push: function(event) {
      var queue = WebMonitor.queue;
      // The pointer's latest position is all that matters.
      if (event.type === 2 && queue.length && queue[queue.length - 1].type === 2) queue.pop();
      queue.push(event);
      if (WebMonitor.resume) Promise.resolve().then(WebMonitor.resume);
    },
    listen: function(target, name, handler, options) {
      target.addEventListener(name, handler, options);
      WebMonitor.listeners.push([target, name, handler, options]);
    },
    keyFlags: function(e) {
      var held = function(name) { return e.getModifierState && e.getModifierState(name); };
      return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
             (held('AltGraph') ? 8 : 0) | (held('CapsLock') ? 16 : 0) |
             (held('NumLock') ? 32 : 0) | (e.repeat ? 64 : 0);
    },
  },

  web_monitor_open__deps: ['$WebMonitor'],
  web_monitor_open: function(title) {
    var page = Module['page'];
    WebMonitor.page = page;
    WebMonitor.queue = [];
    WebMonitor.area = page.area;
    WebMonitor.canvas = page.canvas;
    WebMonitor.source = document.createElement('canvas');
    WebMonitor.source.width = 320;
    WebMonitor.source.height = 200;
    var area = page.area;
    // F704: the browser keeps Tab (the page's focus order), and F11 (its full screen) and what is
    // held with Ctrl or Meta reach the browser too; every other key is the viewer's alone (F5 is
    // its reload, not the page's, which would lose the files opened).
    WebMonitor.listen(area, 'keydown', function(e) {
      if (e.isComposing || e.code === 'Tab') return;
      var shortcut = (e.ctrlKey && !e.getModifierState('AltGraph')) || e.metaKey || e.code === 'F11';
      if (!shortcut) e.preventDefault();
      WebMonitor.push({type: 1, code: e.code, key: e.key, flags: WebMonitor.keyFlags(e)});
    });
    var pointer = function(e, inside) {
      var r = area.getBoundingClientRect();
      var x = r.width > 0 ? Math.floor((e.clientX - r.left) * WebMonitor.deviceWidth / r.width) : -1;
      var y = r.height > 0 ? Math.floor((e.clientY - r.top) * WebMonitor.deviceHeight / r.height) : -1;
      WebMonitor.push({type: 2, x: x, y: y, flags: inside ? 128 : 0});
    };
    WebMonitor.listen(area, 'pointermove', function(e) { pointer(e, true); });
    WebMonitor.listen(area, 'pointerleave', function(e) { pointer(e, false); });
    var measure = function(entry) {
      var r = area.getBoundingClientRect();
      var ratio = window.devicePixelRatio || 1;
      var w = Math.round(r.width * ratio), h = Math.round(r.height * ratio);
      if (entry && entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0]) {
        w = entry.devicePixelContentBoxSize[0].inlineSize;
        h = entry.devicePixelContentBoxSize[0].blockSize;
      }
      if (w === WebMonitor.deviceWidth && h === WebMonitor.deviceHeight) return;
      WebMonitor.deviceWidth = w;
      WebMonitor.deviceHeight = h;
      WebMonitor.push({type: 3, x: w, y: h, flags: 0});
    };
    if (typeof ResizeObserver !== 'undefined') {
      var observer = new ResizeObserver(function(entries) { measure(entries[0]); });
      observer.observe(area);
      WebMonitor.listeners.push([observer]);
    } else {
      WebMonitor.listen(window, 'resize', function() { measure(null); });
    }
    measure(null);
    // F701: the page closing ends the viewer in order, as closing its window does.
    WebMonitor.listen(window, 'pagehide', function() { WebMonitor.push({type: 4}); });
    page.monitor = {
      keysTaken: function() { return WebMonitor.keysTaken; },
      stop: function() { WebMonitor.push({type: 4}); },
      screenshot: function() { WebMonitor.push({type: 5}); },
      source: WebMonitor.source,
    };
  },

  web_monitor_closed__deps: ['$WebMonitor'],
  web_monitor_closed: function() {
    WebMonitor.listeners.forEach(function(l) {
      if (l.length === 1) l[0].disconnect(); else l[0].removeEventListener(l[1], l[2], l[3]);
    });
    WebMonitor.listeners = [];
    if (WebMonitor.page && WebMonitor.page.ended) WebMonitor.page.ended();
  },

  web_show_frame__deps: ['$WebMonitor'],
  web_show_frame: function(rgba) {
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 200 * 4);
    WebMonitor.source.getContext('2d').putImageData(new ImageData(pixels, 320, 200), 0, 0);
    var canvas = WebMonitor.canvas;
    var context = canvas.getContext('2d');
    context.imageSmoothingEnabled = false;  // the integer pre-scale, nearest; the page shrinks it smoothly
    context.drawImage(WebMonitor.source, 0, 0, canvas.width, canvas.height);
    if (WebMonitor.page.frame) WebMonitor.page.frame();
  },

  web_place_screen__deps: ['$WebMonitor'],
  web_place_screen: function(x, y, width, height, preScale) {
    var canvas = WebMonitor.canvas;
    canvas.width = 320 * preScale;
    canvas.height = 200 * preScale;
    var ratio = WebMonitor.area.getBoundingClientRect().width / (WebMonitor.deviceWidth || 1);
    canvas.style.left = (x * ratio) + 'px';
    canvas.style.top = (y * ratio) + 'px';
    canvas.style.width = (width * ratio) + 'px';
    canvas.style.height = (height * ratio) + 'px';
  },

  web_wait__deps: ['$WebMonitor'],
  web_wait: function(milliseconds) {
    // An event already waiting ends the wait at once; but coming back from a wait (Asyncify
    // rewinding to this call), handleSleep must be reached whatever the queue holds.
    if (Asyncify.state === Asyncify.State.Normal && WebMonitor.queue.length) return;
    Asyncify.handleSleep(function(wakeUp) {
      var timer = 0;
      var resume = function() {
        if (WebMonitor.resume !== resume) return;
        WebMonitor.resume = null;
        clearTimeout(timer);
        wakeUp();
      };
      WebMonitor.resume = resume;
      timer = setTimeout(resume, milliseconds);
    });
  },

  web_next_event__deps: ['$WebMonitor'],
  web_next_event: function(event) {
    var e = WebMonitor.queue.shift();
    if (!e) return 0;
    if (e.type === 1) WebMonitor.keysTaken++;
    HEAP32[event >> 2] = e.type;
    HEAP32[(event + 4) >> 2] = e.x || 0;
    HEAP32[(event + 8) >> 2] = e.y || 0;
    HEAP32[(event + 12) >> 2] = e.flags || 0;
    stringToUTF8(e.code || '', event + 16, 32);
    stringToUTF8(e.key || '', event + 48, 32);
    return 1;
  },

  web_set_title__deps: ['$WebMonitor'],
  web_set_title: function(text) {
    if (WebMonitor.page.title) WebMonitor.page.title(UTF8ToString(text));
  },

  web_set_inspector__deps: ['$WebMonitor'],
  web_set_inspector: function(text) {
    if (WebMonitor.page.inspector) WebMonitor.page.inspector(UTF8ToString(text));
  },

  web_download__deps: ['$WebMonitor'],
  web_download: function(path) {
    var name = UTF8ToString(path);
    var bytes = FS.readFile(name);
    if (WebMonitor.page.download) WebMonitor.page.download(name.replace(/^.*\//, ''), bytes, 'image/png');
  },

  web_idle__deps: ['$WebMonitor'],
  web_idle: function() {
    if (WebMonitor.page.idle) WebMonitor.page.idle(WebMonitor.keysTaken);
  },

  web_toggle_fullscreen__deps: ['$WebMonitor'],
  web_toggle_fullscreen: function() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (WebMonitor.area.requestFullscreen) WebMonitor.area.requestFullscreen();
  },
});
