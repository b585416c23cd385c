// The site's service worker: every file of this build in a cache named after
// the build's content, served from there, so the game plays with no network
// after one visit. A new build has a new name: it fills its own cache, takes
// over and removes the old one, and the next visit loads the new game.
'use strict';
const CACHE = 'plimbo3d-@BUILD_HASH@';
const FILES = @FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Checked with the server, not taken from the HTTP cache unseen: the
    // files of this build, not older copies (the page loaded them just now,
    // so each check costs a header).
    await cache.addAll(FILES.map((f) => new Request(f, {cache: 'no-cache'})));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('plimbo3d-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // The page itself under any address of the site's folder.
    const page = request.mode === 'navigate' ? 'index.html' : request;
    const hit = await cache.match(page, {ignoreSearch: request.mode === 'navigate'});
    return hit || fetch(request);
  })());
});
