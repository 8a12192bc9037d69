// The keyboard, queued for the program (it takes the keys at its next
// poll), whichever of the page's controls has the focus, but for the keys
// the browser keeps and the page's own: Tab and Shift+Tab move the focus
// through the page's controls; F2 opens the reading view and puts the
// focus in it (closes it from there), Esc in it gives the focus back to the
// canvas; Enter and Space press a focused button; Ctrl+C copies a
// selection.
import { escapeFreesPointer } from './page-pointer.js';
import { kKeyDown, q } from './page-record.js';
import { focusReading, readingHasFocus, readingShown, showReadingView } from './page-reading.js';
import { resumeSound } from './page-sound.js';

function modifiers(e) {
  return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
    (e.getModifierState && e.getModifierState('NumLock') ? 8 : 0);
}

// Keys the browser keeps: reload, full screen, developer tools, the focus's
// Tab, and the Ctrl or Cmd chords of the tab and window.
function browserKey(e) {
  if (e.key === 'F5' || e.key === 'F11' || e.key === 'F12' || e.key === 'Tab') return true;
  return (e.ctrlKey || e.metaKey) && /^[rwtnlq]$/i.test(e.key);
}

function readingKey() {
  if (!readingShown()) showReadingView(true, true);
  else if (!readingHasFocus()) focusReading();
  else showReadingView(false, true);
}

window.addEventListener('keydown', (e) => {
  resumeSound();
  if (browserKey(e)) return;
  if (e.key === 'Escape' && escapeFreesPointer()) return;
  // A page button takes its own Enter and Space; Ctrl+C copies what is
  // selected of the reading view.
  if (e.target.tagName === 'BUTTON' && (e.key === 'Enter' || e.key === ' ')) return;
  if ((e.ctrlKey || e.metaKey) && /^c$/i.test(e.key) && String(window.getSelection()) !== '') return;
  e.preventDefault();
  if (e.key === 'F2') return readingKey();
  if (e.key === 'Escape' && readingHasFocus()) return q.canvas.focus();
  q.events.push({ kind: kKeyDown, key: e.key, modifiers: modifiers(e) });
});
