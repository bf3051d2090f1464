// Terravel's service worker: on install it caches every file of this version
// of the site; it then answers every request of the site from that cache, so
// the page works with the network off or the server gone. The build writes the
// version and the file list into the line below.
const PRECACHE = /*@PRECACHE@*/ { version: 'source', files: [] };

const CACHE = `terravel-${PRECACHE.version}`;
const scope = new URL(self.registration.scope);
const urls = ['./', ...PRECACHE.files].map((file) => new URL(file, scope).href);

self.addEventListener('install', (event) => {
  // Checked with the server: a copy in the HTTP cache may be of another
  // version, and one the server confirms is not fetched again.
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(urls.map((url) => new Request(url, { cache: 'no-cache' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('terravel-') && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
    await announce();
  })());
});

// True when every file of this version is in the cache.
async function complete() {
  const cache = await caches.open(CACHE);
  for (const url of urls) {
    if (!(await cache.match(url))) return false;
  }
  return PRECACHE.files.length > 0;
}

async function announce(client) {
  if (!(await complete())) return;
  const message = { type: 'cached', version: PRECACHE.version };
  if (client) client.postMessage(message);
  else for (const each of await self.clients.matchAll({ type: 'window' })) each.postMessage(message);
}

self.addEventListener('message', (event) => {
  const type = event.data && event.data.type;
  if (type === 'status') event.waitUntil(announce(event.source));
  else if (type === 'activate') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(scope.href)) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // A link's query string names a case, not another file.
    const hit = await cache.match(request, { ignoreSearch: request.mode === 'navigate' });
    return hit || fetch(request);
  })());
});
