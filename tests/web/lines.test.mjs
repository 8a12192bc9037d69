// The screen's lines as the page reads them out and shows them in the
// reading view (backends/web/page-lines.js), in node.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readingBlocks, spokenText } from '../../backends/web/page-lines.js';

test('the reading view joins a paragraph\'s wrapped lines and keeps the breaks that matter', () => {
  const page = [
    '  A TITLE SET IN',
    'by Someone',
    '',
    'A paragraph of prose that its author wrapped at seventy-two columns, as',
    'the reader\'s lines are, and that goes on for a third line of words to',
    'its end.',
    '',
    'A table:',
    '  ┌────┬──────┐',
    '  │  1 │ one  │',
    '  └────┴──────┘',
    'Name          Votes',
    'Brass Orchard    61',
    '',
    'and flies home in the dark where no one can see,',
    'and in that blink, that breath, that sliver of night,',
    '',
    'The list that follows is given in the order of the votes that came in:',
    '- the first item of the list, long enough to have been wrapped by its',
    'author at the end of the line',
    '- the second',
    '    for i := 0 to 255 do',
    '      sintab[i] := 0',
  ];
  assert.deepEqual(readingBlocks(page), [
    { kind: 'lines', lines: ['  A TITLE SET IN'], gap: false },
    { kind: 'prose', text: 'by Someone', gap: false },
    { kind: 'prose', gap: true, text: 'A paragraph of prose that its author wrapped at seventy-two columns, as ' +
      'the reader\'s lines are, and that goes on for a third line of words to its end.' },
    { kind: 'prose', text: 'A table:', gap: true },
    { kind: 'lines', lines: ['  ┌────┬──────┐', '  │  1 │ one  │', '  └────┴──────┘', 'Name          Votes',
                             'Brass Orchard    61'], gap: false },
    { kind: 'prose', text: 'and flies home in the dark where no one can see,', gap: true },
    { kind: 'prose', text: 'and in that blink, that breath, that sliver of night,', gap: false },
    { kind: 'prose', text: 'The list that follows is given in the order of the votes that came in:', gap: true },
    { kind: 'prose', text: '- the first item of the list, long enough to have been wrapped by its author at the end of the line',
      gap: false },
    { kind: 'prose', text: '- the second', gap: false },
    { kind: 'lines', lines: ['    for i := 0 to 255 do', '      sintab[i] := 0'], gap: false },
  ]);
});

test('the live region: no box drawing, and a menu\'s title not said twice', () => {
  const menu = ['Quillmar Issue #1 - Main Menu', '          Quillmar Issue #1 - Main Menu', '          ═════════', '',
                '           Introduction', '           Quit'].join('\n');
  assert.equal(spokenText(menu, true), 'Quillmar Issue #1 - Main Menu\n\n           Introduction\n           Quit');
  const section = 'Coding - page 1 of 2\n       Coding\n       ══════\n A Title          Tallow';
  assert.equal(spokenText(section, true), 'Coding - page 1 of 2\n A Title          Tallow');
  // An article's own title is its text; a frame's sides are left out, the words kept.
  const article = 'Coding - Mode X - page 1 of 3\n  MODE X\n  │  1 │ one  │\n  ▓▓▓▓  70';
  assert.equal(spokenText(article, true), 'Coding - Mode X - page 1 of 3\n  MODE X\n     1   one\n        70');
  // In text mode there is no heading: every line is the screen's.
  assert.equal(spokenText('Quit\nQuit\n════', false), 'Quit\nQuit');
});
