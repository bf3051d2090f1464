// Offline use: the service worker caches the site's versioned files; the page
// says "ready offline" once the worker reports every file cached, and offers
// a reload when a newer version has been installed.

const $ = (id) => document.getElementById(id);

export function startOffline() {
  if (!('serviceWorker' in navigator)) return;
  const container = navigator.serviceWorker;
  container.addEventListener('message', (event) => {
    const data = event.data || {};
    if (data.type === 'cached') {
      $('offline-status').textContent = 'ready offline';
      document.documentElement.dataset.offline = data.version;
    }
  });
  let reloading = false;
  container.addEventListener('controllerchange', () => {
    if (reloading) location.reload();
  });
  $('update-reload').addEventListener('click', () => {
    const waiting = registration && registration.waiting;
    if (!waiting) return;
    reloading = true;
    waiting.postMessage({ type: 'activate' });
  });

  let registration = null;
  const offerUpdate = () => {
    // A new worker waiting while an older one controls the page is a new version.
    if (registration.waiting && container.controller) $('update').hidden = false;
  };
  container.register('sw.js').then((reg) => {
    registration = reg;
    offerUpdate();
    reg.addEventListener('updatefound', () => {
      const incoming = reg.installing;
      incoming.addEventListener('statechange', () => {
        if (incoming.state === 'installed') offerUpdate();
      });
    });
    return container.ready;
  }).then((reg) => {
    // The active worker says whether its whole file list is in the cache.
    reg.active.postMessage({ type: 'status' });
  }).catch(() => {
    $('offline-status').textContent = '';
  });
}
