// The screen's lines as the page reads them out and shows them as text (no
// page or browser in here, so that the rules can be tried in node).
//
// The screen holds 80-column lines. A screen reader is spared the box
// drawing (a rule of "═" read out sign by sign) and a menu's title where it
// only repeats the heading; the reading view joins the lines of a paragraph
// of prose, which the browser then wraps at its own width, and keeps as
// they are the lines whose breaks matter: indented lines (code, titles set
// in), columns (tables), box drawing, verse and other short lines.

const kBoxDrawing = /[\u2500-\u259f]/;     // box drawing and block elements: rules, frames, bars
const kBoxDrawingAll = /[\u2500-\u259f]/g;
const kPageNumber = / - page \d+ of \d+$/;
const kListItem = /^([-*\u2022]|\d+[.)])\s/;
// A line of prose its author broke because the next word would not have
// fitted within this many columns; one that ends sooner ends where its
// author wanted it to (verse, an address, a signature).
export const kWrapColumns = 64;

export function isRule(line) {
  return line.trim() !== '' && line.replace(kBoxDrawingAll, '').trim() === '';
}

// A line that says again what the heading (the page's title, and its number)
// says: the screen's own title under it.
export function repeatsHeading(line, heading) {
  const text = line.trim();
  return heading !== '' && text !== '' && (text === heading || text === heading.replace(kPageNumber, ''));
}

// The text for the live region: in graphics the heading on the first line,
// then the screen's lines; box drawing left out of every line.
export function spokenText(text, graphics) {
  const lines = text.split('\n');
  const heading = graphics ? lines[0].trim() : '';
  return lines.filter((line, i) => !isRule(line) && !(i > 0 && repeatsHeading(line, heading)))
    .map((line) => line.replace(kBoxDrawingAll, ' ').trimEnd()).join('\n');
}

function kept(line) {
  return /^\s/.test(line) || /\S {3,}\S/.test(line) || kBoxDrawing.test(line);
}

// The page's lines as blocks: { kind: 'prose', text } (a paragraph's lines
// joined by spaces) or { kind: 'lines', lines } (lines kept as they are), each
// with `gap` when blank lines stood before it.
export function readingBlocks(lines) {
  const blocks = [];
  let block = null, gap = false, previous = '';
  for (const raw of lines) {
    const line = raw.trimEnd();
    if (line === '') {
      block = null;
      gap = blocks.length > 0;
      continue;
    }
    if (kept(line)) {
      if (!block || block.kind !== 'lines') blocks.push(block = { kind: 'lines', lines: [], gap });
      block.lines.push(line);
    } else {
      const word = line.split(' ')[0];
      const wrapped = block && block.kind === 'prose' && previous.length + 1 + word.length > kWrapColumns &&
        !kListItem.test(line);
      if (wrapped) block.text += ' ' + line;
      else blocks.push(block = { kind: 'prose', text: line, gap });
    }
    previous = line;
    gap = false;
  }
  return blocks;
}
