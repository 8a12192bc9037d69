// The mouse on the canvas, queued for the program (it takes the events at
// its next poll): positions, or motion once Pointer Lock holds the pointer
// (after the first click, unless ?lock=0), the buttons and the wheel; and
// what a hand on the mouse would do, for the page's buttons and fingers.
import { kButtonDown, kButtonUp, kHeight, kPointerAt, kPointerMoved, kWheel, kWidth, params, q } from './page-record.js';
import { resumeSound } from './page-sound.js';

const canvas = q.canvas;
const lockAllowed = params.get('lock') !== '0';
const locked = () => document.pointerLockElement === canvas;

// Esc that frees a locked pointer is the browser's, not the reader's.
let unlockedAt = -1e9;
document.addEventListener('pointerlockchange', () => { if (!locked()) unlockedAt = performance.now(); });
export function escapeFreesPointer() {
  return locked() || performance.now() - unlockedAt < 250;
}
export function freePointer() {
  if (document.pointerLockElement) document.exitPointerLock();
}

// A click of the left or right button (where the pointer is), a page turn
// as the wheel gives it, the pointer put on a pixel of the screen.
export function click(bit) { q.events.push({ kind: kButtonDown, x: bit }, { kind: kButtonUp, x: bit }); }
export function turn(steps) { q.events.push({ kind: kWheel, x: steps }); }
export function pointAt(x, y) { q.events.push({ kind: kPointerAt, x, y }); }

// The screen's pixel under a point of the page.
export function pixelOf(e) {
  const r = canvas.getBoundingClientRect();
  return [Math.floor((e.clientX - r.left) * kWidth / r.width), Math.floor((e.clientY - r.top) * kHeight / r.height)];
}

canvas.addEventListener('mousemove', (e) => {
  if (locked()) q.events.push({ kind: kPointerMoved, x: e.movementX, y: e.movementY });
  else pointAt(...pixelOf(e));
});
// Leaving the canvas to a side reaches that end of the driver's range.
canvas.addEventListener('mouseleave', (e) => {
  if (!locked()) pointAt(...pixelOf(e));
});
const buttonBit = (b) => (b === 0 ? 1 : b === 2 ? 2 : b === 1 ? 4 : 0);
canvas.addEventListener('mousedown', (e) => {
  e.preventDefault();
  canvas.focus({ focusVisible: false });  // a ring only where the keyboard brought the focus
  resumeSound();
  if (!locked()) pointAt(...pixelOf(e));
  q.events.push({ kind: kButtonDown, x: buttonBit(e.button) });
  if (lockAllowed && !locked() && canvas.requestPointerLock) {
    try {
      const p = canvas.requestPointerLock();
      if (p && p.catch) p.catch(() => {});
    } catch (err) { /* no lock: absolute positions go on */ }
  }
});
window.addEventListener('mouseup', (e) => q.events.push({ kind: kButtonUp, x: buttonBit(e.button) }));
canvas.addEventListener('contextmenu', (e) => e.preventDefault());
// The wheel turns pages: a step for each movement of it, towards the user
// the next page.
canvas.addEventListener('wheel', (e) => {
  e.preventDefault();
  if (e.deltaY !== 0) turn(Math.sign(e.deltaY));
}, { passive: false });
