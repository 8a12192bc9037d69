// The whole site kept by a service worker on the first visit, so that it
// opens with no network (quillmar-sw.js; a new build replaces it).
import { params } from './page-record.js';

if ('serviceWorker' in navigator && params.get('offline') !== '0') {
  navigator.serviceWorker.register('quillmar-sw.js').catch((error) => console.warn('no offline copy: ' + error));
}
