// The canvas fitted to the window: as large as the window holds beside the
// page's other lines, by whole factors where one fits, else the largest
// size that fits (then smoothed), the aspect kept; the title and the help
// give way before the canvas shrinks. On a touch screen held upright, a
// hint when turning it would make the screen larger.
import { kHeight, kWidth, q } from './page-record.js';

const canvas = q.canvas;
const reading = document.getElementById('reading');
const turnHint = document.getElementById('turn-hint');
const bodyGap = 8, bodyPadding = 16;

function roomFor(width, height, across, down) {
  return Math.min((width - across) / kWidth, (height - down) / kHeight);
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
  let room = roomFor(width, height, ...chrome());
  turnHint.hidden = true;
  // Sideways, the buttons would stand beside the canvas (about 130 pixels).
  if (q.touch && height > width && roomFor(height, width, 130, 16) > room * 1.1) {
    turnHint.hidden = false;
    room = roomFor(width, height, ...chrome());
  }
  const scale = room >= 1 ? Math.floor(room) : Math.max(room, 0.05);
  canvas.style.width = kWidth * scale + 'px';
  canvas.style.height = kHeight * scale + 'px';
  canvas.classList.toggle('smooth', scale < 1);
  q.scale = scale;
}

window.addEventListener('resize', fit);
window.addEventListener('orientationchange', fit);
