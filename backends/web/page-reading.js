// The reading view (the Text button, or F2): the screen's text under the
// canvas, the heading with the page's number and the lines, as text the
// browser sizes and lets select; with buttons that turn the pages and go
// back. A paragraph's lines are joined for the browser to wrap at its
// width, the lines whose breaks matter are kept as they are, in a monospace
// block made small enough to fit (page-lines.js). A menu's lines are
// buttons: a press points at the line's row and clicks.
import { isRule, readingBlocks, repeatsHeading } from './page-lines.js';
import { click, pointAt, turn } from './page-pointer.js';
import { q } from './page-record.js';

const reading = document.getElementById('reading');
const readingButton = document.getElementById('reading-button');
const readingHeading = document.getElementById('reading-heading');
const readingText = document.getElementById('reading-text');

// The rows of the screen the program last described (its view's kind, and
// for each row its number, whether it is a menu's item, and its text).
let screenRows = { kind: '', rows: [] };
export function setScreenRows(record) {
  const [view, ...rows] = record.split('\n');
  screenRows = { kind: view, rows: rows.map((line) => { const [row, item, ...rest] = line.split('\t'); return [Number(row), item === '1', rest.join('\t')]; }) };
  showReading();
}

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// A menu's row: its title, and where columns stand apart (a section's
// titles and authors) each part on its own, the last to the right.
function menuLine(row, item, line) {
  if (!item) return element('div', 'menu-title', line.trim());
  const button = element('button', 'line');
  button.type = 'button';
  button.append(...line.trim().split(/ {3,}/).map((part) => element('span', '', part)));
  button.addEventListener('click', () => {
    pointAt(300, row * 16 + 8);
    click(1);
  });
  return button;
}

function pageBlock(block) {
  const e = element(block.kind === 'prose' ? 'p' : 'div', block.kind === 'prose' ? 'prose' : 'lines');
  if (block.gap) e.classList.add('gap');
  if (block.kind === 'prose') {
    e.textContent = block.text;
  } else {
    e.textContent = block.lines.join('\n');
    e.style.setProperty('--columns', Math.max(...block.lines.map((l) => [...l].length)));
  }
  return e;
}

let shownReading = '';
export function showReading() {
  if (reading.hidden) return;
  const text = q.text;
  let heading = '', body = text;
  if (q.graphics) {
    const end = text.indexOf('\n');
    heading = end < 0 ? text : text.slice(0, end);
    body = end < 0 ? '' : text.slice(end + 1);
  }
  if (readingHeading.textContent !== heading) readingHeading.textContent = heading;
  const menu = q.graphics && screenRows.kind !== 'article' && screenRows.kind !== '';
  const key = (menu ? 'menu\n' + screenRows.rows.map(([r, i, t]) => r + ' ' + i + t).join('\n') : 'text\n') + body;
  if (key === shownReading) return;
  shownReading = key;
  if (!menu) {
    readingText.replaceChildren(...readingBlocks(body.split('\n')).map(pageBlock));
    return;
  }
  const shown = screenRows.rows.filter(([, , line]) => line.trim() !== '' && !isRule(line) && !repeatsHeading(line, heading));
  readingText.replaceChildren(...shown.map((r) => menuLine(...r)));
}

export function readingShown() { return !reading.hidden; }
export function readingHasFocus() { return reading.contains(document.activeElement); }

// Opens or closes the view; `focus`: with the focus going into it, or back
// to the canvas.
export function showReadingView(shown, focus = false) {
  reading.hidden = !shown;
  readingButton.setAttribute('aria-expanded', String(shown));
  showReading();
  if (shown) {
    if (focus) reading.focus({ preventScroll: true });
    reading.scrollIntoView({ block: 'nearest' });
  } else if (focus || readingHasFocus()) {
    q.canvas.focus();
  }
}
export function focusReading() {
  reading.focus({ preventScroll: true });
  reading.scrollIntoView({ block: 'nearest' });
}

readingButton.addEventListener('click', () => showReadingView(reading.hidden));
document.getElementById('reading-close').addEventListener('click', () => showReadingView(false));
document.getElementById('reading-next').addEventListener('click', () => turn(1));
document.getElementById('reading-previous').addEventListener('click', () => turn(-1));
document.getElementById('reading-back').addEventListener('click', () => click(2));
