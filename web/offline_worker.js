// The page's service worker: keeps the page's files, once visited, so that
// the page opens and runs offline. The build writes in the files and their
// version; a page of another version is kept under a cache of its own
// name, and the older caches go once it takes over.
'use strict';

const Version = '@GROUPSIM_PAGE_VERSION@';
const PageFiles = ['./', ...'@GROUPSIM_PAGE_FILES@'.split(' ')];
const CachePrefix = 'groupsim-page-';
const CacheName = `${CachePrefix}${Version}`;

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(CacheName)
      .then((cache) => cache.addAll(PageFiles))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names.filter((name) => name.startsWith(CachePrefix) && name !== CacheName).map((name) => caches.delete(name)),
        ),
      )
      .then(() => self.clients.claim()),
  );
});

// The page's files from the cache, whatever settings the address carries;
// anything else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    caches
      .open(CacheName)
      .then((cache) => cache.match(request, {ignoreSearch: true}))
      .then((kept) => kept ?? fetch(request)),
  );
});
