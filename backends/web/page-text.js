// The text on screen, as the program describes it (web_show_text): the
// screen's lines, kept in quillmar.text for the reading view and the
// prompt's buttons and given to screen readers without their box drawing
// (an aria-live region); the highlighted menu item (another, assertive);
// and the rows of a menu for the reading view.
import { showControls } from './page-controls.js';
import { spokenText } from './page-lines.js';
import { setScreenRows, showReading } from './page-reading.js';
import { q } from './page-record.js';

const screenText = document.getElementById('screen-text');
const highlightText = document.getElementById('highlight-text');
const kLines = 0, kHighlight = 1, kRows = 2;

// The live region from the lines and the screen's mode (in graphics the
// first line is the heading): again when the mode changes under them.
export function speakLines() {
  const spoken = spokenText(q.text, q.graphics === true);
  if (screenText.textContent !== spoken) screenText.textContent = spoken;
}

q.showText = function (text, kind) {
  if (kind === kRows) {
    setScreenRows(text);
  } else if (kind === kHighlight) {
    if (highlightText.textContent !== text) highlightText.textContent = text;
  } else if (kind === kLines && text !== q.text) {
    q.text = text;
    speakLines();
    showReading();
    showControls();
  }
};
