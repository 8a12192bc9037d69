// The page's buttons for a touch screen, maybe without a keyboard: the sound
// prompt's answers (each showing the key it types: the digits of the
// question on screen, and Enter where any other key lets the card be
// detected) and Back (the right button) on the graphics screen; the help
// for fingers.
import { fit } from './page-layout.js';
import { click } from './page-pointer.js';
import { kKeyDown, q } from './page-record.js';
import { resumeSound } from './page-sound.js';

const help = document.getElementById('help');
const answers = document.getElementById('answers');
const backButton = document.getElementById('back');

const kTouchHelp = 'Tap the buttons to answer the questions. Tap to click; swipe left or right to turn pages; ' +
  'a two-finger tap, a long press or Back goes back. Text shows the page as text.';
export function becomeTouch() {
  if (q.touch && help.dataset.touch) return;
  q.touch = true;
  if (q.exitCode === null && !help.dataset.error) { help.textContent = kTouchHelp; help.dataset.touch = '1'; }
  showControls();
}

function typeKey(key) {
  resumeSound();
  q.events.push({ kind: kKeyDown, key, modifiers: 0 });
}

// The answers the question on screen takes, none once it is answered.
function promptAnswers(text) {
  const lines = text.split('\n');
  let question = -1;
  for (let i = 0; i < lines.length; i++) if (/^\s*Select .*:\s*$/.test(lines[i])) question = i;
  if (question < 0) return [];
  const keys = [];
  for (let i = question + 1; i < lines.length; i++) {
    const option = /^\s*(\d)\.\s*(.*?)\s*$/.exec(lines[i]);
    if (option) keys.push({ key: option[1], label: option[1] + '. ' + option[2] });
    else if (/Any other key/.test(lines[i])) keys.push({ key: 'Enter', label: 'Enter: ' + lines[i].trim() });
    else if (lines[i].trim() !== '') return [];  // answered: the program wrote on
  }
  return keys;
}

let shownAnswers = '';
export function showControls() {
  const keys = q.touch && q.graphics === false && q.exitCode === null ? promptAnswers(q.text) : [];
  const signature = keys.map((k) => k.label).join('|');
  if (signature !== shownAnswers) {
    shownAnswers = signature;
    answers.replaceChildren(...keys.map(({ key, label }) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = key;
      button.setAttribute('aria-label', label);
      button.title = label;
      button.addEventListener('click', () => typeKey(key));
      return button;
    }));
    answers.hidden = keys.length === 0;
  }
  backButton.hidden = !(q.touch && q.graphics && q.exitCode === null);
  fit();
}

backButton.addEventListener('click', () => click(2));
