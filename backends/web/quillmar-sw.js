// The web edition kept for reading offline: on the first visit this service
// worker stores every file of the site in a cache of its own, named by the
// site's place and its files' hashes; from then on the site is served from
// there, with or without a network. A new build is a new worker (its list of
// hashes differs): it stores the new files beside the old ones and waits
// until no tab uses the old build any more, or a tab lets it take over;
// then the old build's cache is removed. The build fills in
// the version and the files (make_service_worker.cmake).
const kVersion = '@QM_SITE_VERSION@';
const kFiles = [@QM_SITE_FILES@];

const kPrefix = 'quillmar ' + self.registration.scope + ' ';
const kCache = kPrefix + kVersion;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) =>
    cache.addAll(kFiles.map((file) => new Request(file, { cache: 'reload' })))));
});

// A page of the old build asks the new worker, waiting, to take over now
// (its "reload" button); the page reloads when it has.
self.addEventListener('message', (event) => {
  if (event.data === 'take over') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((keys) =>
    Promise.all(keys.filter((key) => key.startsWith(kPrefix) && key !== kCache).map((key) => caches.delete(key)))));
});

// A file of the site from the cache (whatever the query after it), anything
// else from the network.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request)));
});
