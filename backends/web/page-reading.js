// The reading view (the Text button, or F2): the text the page gives screen
// readers, shown under the canvas, the heading with the page's number and
// the lines, as text the browser sizes and lets select; with buttons that
// turn the pages and go back. A menu's lines are buttons: a press points at
// the line's row and clicks.
import { click, pointAt, turn } from './page-pointer.js';
import { q } from './page-record.js';

const reading = document.getElementById('reading');
const readingButton = document.getElementById('reading-button');
const readingHeading = document.getElementById('reading-heading');
const readingText = document.getElementById('reading-text');
const screenText = document.getElementById('screen-text');

// The rows of the screen the program last described (its view's kind, and
// for each row its number, whether it is a menu's item, and its text).
let screenRows = { kind: '', rows: [] };
export function setScreenRows(record) {
  const [view, ...rows] = record.split('\n');
  screenRows = { kind: view, rows: rows.map((line) => { const [row, item, ...rest] = line.split('\t'); return [Number(row), item === '1', rest.join('\t')]; }) };
  showReading();
}

function menuLine(row, item, line) {
  if (!item) {
    const heading = document.createElement('div');
    heading.textContent = line.trim();
    return heading;
  }
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'line';
  button.textContent = line.trim();
  button.addEventListener('click', () => {
    pointAt(300, row * 16 + 8);
    click(1);
  });
  return button;
}

let shownReading = '';
export function showReading() {
  if (reading.hidden) return;
  const text = screenText.textContent;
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
    readingText.textContent = body;
    return;
  }
  readingText.replaceChildren(...screenRows.rows.filter(([, , line]) => line.trim() !== '').map((r) => menuLine(...r)));
}

export function toggleReading() {
  reading.hidden = !reading.hidden;
  readingButton.setAttribute('aria-expanded', String(!reading.hidden));
  showReading();
  if (!reading.hidden) reading.scrollIntoView({ block: 'nearest' });
}

readingButton.addEventListener('click', toggleReading);
document.getElementById('reading-close').addEventListener('click', toggleReading);
document.getElementById('reading-next').addEventListener('click', () => turn(1));
document.getElementById('reading-previous').addEventListener('click', () => turn(-1));
document.getElementById('reading-back').addEventListener('click', () => click(2));
