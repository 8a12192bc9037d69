// The keyboard, queued for the program (it takes the keys at its next
// poll), but for the keys the browser keeps and the page's own: F2 for the
// reading view, Enter and Space on a page button, Ctrl+C over a selection.
import { escapeFreesPointer } from './page-pointer.js';
import { kKeyDown, q } from './page-record.js';
import { toggleReading } from './page-reading.js';
import { resumeSound } from './page-sound.js';

function modifiers(e) {
  return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
    (e.getModifierState && e.getModifierState('NumLock') ? 8 : 0);
}

// Keys the browser keeps: reload, full screen, developer tools, and the
// Ctrl or Cmd chords of the tab and window.
function browserKey(e) {
  if (e.key === 'F5' || e.key === 'F11' || e.key === 'F12') return true;
  return (e.ctrlKey || e.metaKey) && /^[rwtnlq]$/i.test(e.key);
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
  if (e.key === 'F2') return toggleReading();
  q.events.push({ kind: kKeyDown, key: e.key, modifiers: modifiers(e) });
});
