// The canvas fitted to the window: as large as the window holds beside the
// page's other lines, the aspect kept; the title and the help give way
// before the canvas shrinks below 1x. On a touch screen held upright, a
// hint to turn it where that makes the canvas larger in fact.
import { kHeight, kWidth, q } from './page-record.js';

const canvas = q.canvas;
const reading = document.getElementById('reading');
const turnHint = document.getElementById('turn-hint');
const bodyGap = 8, bodyPadding = 16;
// Sideways on a phone the buttons stand beside the canvas: the widest of
// them, the prompt's two columns of answers, and the gaps.
const kSideButtons = 130;
// Turning is worth a hint when the canvas would be a fifth wider.
const kWorthTurning = 1.2;

// How many times the screen's size fits in the window beside the other lines.
function roomFor(width, height, across, down) {
  return Math.min((width - across) / kWidth, (height - down) / kHeight);
}

// The canvas's width in CSS pixels for a room of `room` times the screen:
// below 1x the room itself (smoothed); from 1x to 2x the largest width that
// fits in whole device pixels (the pixels kept sharp: the browser's
// nearest-neighbour scaling spreads the extra rows and columns evenly), a
// multiple of four so that the height is whole too; from 2x on the largest
// whole factor.
function widthFor(room) {
  if (room < 1) return kWidth * Math.max(room, 0.05);
  if (room >= 2) return kWidth * Math.floor(room);
  const ratio = window.devicePixelRatio || 1;
  return Math.floor(kWidth * room * ratio / 4) * 4 / ratio;
}

// The room the page's other lines take: down the window, or across it
// when they stand beside the canvas.
function chrome() {
  const side = document.body.classList.contains('side');
  let across = 16, down = bodyPadding;
  for (const element of document.body.children) {
    if (element === canvas || element === reading || element.tagName === 'SCRIPT' ||
        element.classList.contains('screen-reader') || element.offsetHeight === 0) continue;
    if (side) across += element.offsetWidth + bodyGap;
    else down += element.offsetHeight + bodyGap;
  }
  return [across, down];
}

// The canvas's width with the window turned: a low window takes the buttons
// beside the canvas, a tall one keeps the lines it has now above and below
// (fewer of them would wrap in a wider window, so this is no more than the
// width it would get).
function widthSideways(width, height, down) {
  if (width < 600) return widthFor(roomFor(height, width, 16 + kSideButtons, bodyPadding));
  return widthFor(roomFor(height, width, 16, down));
}

export function fit() {
  const width = window.innerWidth, height = window.innerHeight;
  const classes = document.body.classList;
  classes.toggle('side', height < 600 && width > height);
  // The title goes, then the help, where the canvas would not fit at 1x.
  classes.remove('untitled', 'compact');
  const heightLimits = () => { const [across, down] = chrome(); return (height - down) * kWidth < (width - across) * kHeight; };
  for (const name of ['untitled', 'compact']) {
    if (!classes.contains('side') && (roomFor(width, height, ...chrome()) >= 1 || !heightLimits())) break;
    classes.add(name);
  }
  turnHint.hidden = true;
  let [across, down] = chrome();
  let shown = widthFor(roomFor(width, height, across, down));
  if (q.touch && height > width && widthSideways(width, height, down) >= shown * kWorthTurning) {
    turnHint.hidden = false;
    [across, down] = chrome();
    shown = widthFor(roomFor(width, height, across, down));
  }
  canvas.style.width = shown + 'px';
  canvas.style.height = shown * kHeight / kWidth + 'px';
  canvas.classList.toggle('smooth', shown < kWidth);
  q.scale = shown / kWidth;
}

window.addEventListener('resize', fit);
window.addEventListener('orientationchange', fit);
