// The whole site kept by a service worker on the first visit, so that it
// opens with no network (quillmar-sw.js). A new build is a new worker: once
// it has kept the new files it waits while this page is open, and the page
// says so, with a button that lets it take over and reloads the page when
// it has (once).
import { fit } from './page-layout.js';
import { params } from './page-record.js';

const notice = document.getElementById('update');
const reload = document.getElementById('update-reload');
const served = 'serviceWorker' in navigator ? navigator.serviceWorker.controller : null;  // this page's worker

// A worker installed behind the one that serves this page.
function offer(registration) {
  const waiting = registration.waiting;
  if (!waiting || !served) return;
  notice.hidden = false;
  fit();
  reload.onclick = () => {
    reload.disabled = true;
    // Another tab may have let it take over already.
    if (navigator.serviceWorker.controller !== served) location.reload();
    else waiting.postMessage('take over');
  };
}

function watch(registration) {
  offer(registration);
  registration.addEventListener('updatefound', () => {
    const installing = registration.installing;
    if (!installing) return;
    installing.addEventListener('statechange', () => { if (installing.state === 'installed') offer(registration); });
  });
  // A tab left open learns of a new build when it is shown again.
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) registration.update().catch(() => {});
  });
}

if ('serviceWorker' in navigator && params.get('offline') !== '0') {
  let reloaded = false;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (reloaded || !reload.disabled) return;  // not asked for here
    reloaded = true;
    location.reload();
  });
  navigator.serviceWorker.register('quillmar-sw.js').then(watch, (error) => console.warn('no offline copy: ' + error));
}
