// Fingers on the canvas, as the mouse's clicks, page turns and right button
// (page-gesture.js says which): a tap points at the finger's pixel first; a
// long press gives the right button as soon as it is held long enough. No
// mouse events follow them.
import { kLongPressMs, kTapSlop, gestureAction } from './page-gesture.js';
import { becomeTouch } from './page-controls.js';
import { click, pixelOf, pointAt, turn } from './page-pointer.js';
import { q } from './page-record.js';
import { resumeSound } from './page-sound.js';

const canvas = q.canvas;
let gesture = null;
const touchAt = (t) => ({ x: t.clientX, y: t.clientY });

canvas.addEventListener('touchstart', (e) => {
  e.preventDefault();
  becomeTouch();
  resumeSound();
  if (!gesture) {
    const start = touchAt(e.changedTouches[0]);
    gesture = { start, last: start, fingers: 0, moved: false, pressed: false, timer: 0, at: performance.now() };
    gesture.timer = setTimeout(() => {
      if (gesture && gesture.fingers === 1 && !gesture.moved) { gesture.pressed = true; click(2); }
    }, kLongPressMs);
  }
  gesture.fingers = Math.max(gesture.fingers, e.touches.length);
}, { passive: false });

canvas.addEventListener('touchmove', (e) => {
  e.preventDefault();
  if (!gesture) return;
  gesture.last = touchAt(e.changedTouches[0]);
  if (Math.hypot(gesture.last.x - gesture.start.x, gesture.last.y - gesture.start.y) > kTapSlop) gesture.moved = true;
}, { passive: false });

function touchEnd(e) {
  e.preventDefault();
  if (!gesture || e.touches.length > 0) return;
  const g = gesture;
  gesture = null;
  clearTimeout(g.timer);
  if (e.changedTouches.length) g.last = touchAt(e.changedTouches[0]);
  if (g.pressed || e.type === 'touchcancel') return;
  // Held that long, though the timer was late: the right button still.
  const action = gestureAction({ fingers: g.fingers, moved: g.moved, dx: g.last.x - g.start.x, dy: g.last.y - g.start.y,
                                 heldMs: performance.now() - g.at });
  if (action === 'right') click(2);
  else if (action === 'next' || action === 'previous') turn(action === 'next' ? 1 : -1);
  else if (action === 'click') {
    pointAt(...pixelOf({ clientX: g.start.x, clientY: g.start.y }));
    click(1);
  }
}
canvas.addEventListener('touchend', touchEnd, { passive: false });
canvas.addEventListener('touchcancel', touchEnd, { passive: false });
window.addEventListener('touchstart', becomeTouch, { passive: true });
