// The page around the reader, in files by job: the shared record
// (page-record.js), the canvas fitted to the window (page-layout.js), the
// keyboard (page-keys.js), the mouse (page-pointer.js), fingers
// (page-touch.js, page-gesture.js), the touch screen's buttons
// (page-controls.js), the text for screen readers (page-text.js), the
// reading view (page-reading.js), the sound card (page-sound.js) and the
// offline copy (page-update.js). This one starts the run: the issue's
// files unpacked, the program's script, the first screen, the run's end.
import { becomeTouch, showControls } from './page-controls.js';
import './page-keys.js';
import { fit } from './page-layout.js';
import { freePointer } from './page-pointer.js';
import { showReading } from './page-reading.js';
import { q } from './page-record.js';
import { speakLines } from './page-text.js';
import './page-touch.js';
import './page-update.js';

const help = document.getElementById('help');
const loading = document.getElementById('loading');

// A tab hidden while the program waits for a frame gets none: it goes on
// at the hidden pace (see web_next_frame).
document.addEventListener('visibilitychange', () => { if (document.hidden && q.frameWake) q.frameWake(); });

// "Loading" when the first screen takes longer than 300 ms.
const loadingTimer = setTimeout(() => {
  if (q.presents > 0) return;
  loading.hidden = false;
  q.loadingShownAt = performance.now();
  fit();
}, 300);
// The first picture on the canvas, and every change between text mode and
// graphics (web_present).
q.presented = function (graphics) {
  clearTimeout(loadingTimer);
  if (!loading.hidden) { loading.hidden = true; fit(); }
  if (graphics !== q.graphics) {
    q.graphics = graphics;
    speakLines();
    showReading();
    showControls();
  }
};

// A file the site keeps gzipped, as its bytes (a server that already
// unpacked it on the way is fine too).
async function unpack(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(url + ': ' + response.status);
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (bytes[0] !== 0x1f || bytes[1] !== 0x8b) return bytes.buffer;
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Response(stream).arrayBuffer();
}

let issueFiles = null;
window.Module = {
  // The issue's files, unpacked before the program's script runs.
  getPreloadedPackage: () => issueFiles,
  quillmar: q,
  canvas: q.canvas,
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onExit: (code) => {
    q.exitCode = code;
    freePointer();
    help.textContent = 'The reader has ended (exit code ' + code + '). Reload the page to read again.';
    help.dataset.error = '1';
    showControls();
  },
};
if (q.touch) becomeTouch();
fit();
unpack('quillmar.data.gz').then((files) => {
  issueFiles = files;
  const program = document.createElement('script');
  program.src = 'quillmar.js';
  document.body.appendChild(program);
}, (error) => {
  clearTimeout(loadingTimer);
  loading.hidden = true;
  help.textContent = 'The issue could not be loaded (' + error.message + ').';
  help.dataset.error = '1';
});
