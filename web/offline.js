// SPDX-License-Identifier: GPL-3.0-or-later
// The page's service worker: every file of the site is kept in a cache when the page is first
// loaded, so that the page opens again (a reload, a bookmark) without the network. A file is
// taken from the server whenever the server answers, so the site as served is always what runs;
// the cache answers only when the server cannot be reached. scripts/web-site fills in the list
// and the cache's name (the site's version and a hash of its files).
'use strict';
const CACHE = '@CACHE@';
const FILES = [@FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).catch(() =>
    caches.open(CACHE).then((cache) => cache.match(request, {ignoreSearch: true})).then((kept) => {
      if (kept) return kept;
      throw new TypeError('offline, and ' + request.url + ' is not kept');
    })));
});
