// The text on screen, as the program describes it (web_show_text): the
// screen's lines for screen readers (an aria-live region), the highlighted
// menu item (another, assertive), and the rows of a menu for the reading
// view; the prompt's buttons and the reading view follow the lines.
import { showControls } from './page-controls.js';
import { setScreenRows, showReading } from './page-reading.js';
import { q } from './page-record.js';

const screenText = document.getElementById('screen-text');
const highlightText = document.getElementById('highlight-text');
const kLines = 0, kHighlight = 1, kRows = 2;

q.showText = function (text, kind) {
  if (kind === kRows) {
    setScreenRows(text);
    return;
  }
  const region = kind === kHighlight ? highlightText : screenText;
  if (region.textContent === text) return;
  region.textContent = text;
  if (kind === kLines) {
    showReading();
    showControls();
  }
};
