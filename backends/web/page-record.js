// The page's shared record: window.quillmar, which the program's library
// (web_library.js) and the browser tests read and the page's other files
// share: the canvas, the input queue the program takes its events from, the
// screen's state, the sound card; and the input events' kinds.
export const kWidth = 640, kHeight = 480;
export const kKeyDown = 1, kPointerAt = 2, kPointerMoved = 3, kButtonDown = 4, kButtonUp = 5, kWheel = 6;
export const params = new URLSearchParams(location.search);

const canvas = document.getElementById('screen');
export const q = {
  canvas,
  context: canvas.getContext('2d', { alpha: false }),
  events: [],
  presents: 0,
  exitCode: null,
  graphics: undefined,  // the screen in graphics (true) or text mode (false), once shown
  text: '',  // the screen's lines, as the program last described them (page-text.js)
  touch: matchMedia('(any-pointer: coarse)').matches,  // a touch screen, maybe without a keyboard
  audio: null,
  card: null,
  sound: { frames: 0, late: 0 },  // frames scheduled, stretches that came late
  requests: new Map(),
  nextRequest: 1,
};
window.quillmar = q;

// Every event wakes a program that idles (see web_next_frame).
q.events.push = function (...items) {
  const n = Array.prototype.push.apply(this, items);
  if (q.wake) q.wake();
  return n;
};
