// What a gesture of fingers on the canvas means, as a mouse would give it: a
// tap is a left click where the finger went down; a swipe to the left turns
// to the next page, to the right the page before; a tap with two fingers or
// a long press is the right button. A drag that is none of these (mostly
// up or down, or too short) does nothing. No page or browser in here, so
// that the rules can be tried in node.
export const kLongPressMs = 500;  // a press held this long is the right button
export const kTapSlop = 12;       // CSS pixels a tap's finger may wander
export const kSwipeMin = 40;      // CSS pixels across that make a swipe

// `fingers`: the most fingers down at once; `moved`: whether a finger went
// beyond the tap's slop; `dx`, `dy`: from the first finger's start to its
// end, in CSS pixels; `heldMs`: from the first finger down to the last up.
// Answers 'click', 'right', 'next', 'previous' or '' (nothing).
export function gestureAction({ fingers, moved, dx, dy, heldMs }) {
  if (fingers >= 2) return moved ? '' : 'right';
  if (!moved && heldMs >= kLongPressMs) return 'right';
  // Across more than twice as far as up or down: a page turn.
  if (Math.abs(dx) >= kSwipeMin && Math.abs(dx) > 2 * Math.abs(dy)) return dx < 0 ? 'next' : 'previous';
  return moved ? '' : 'click';
}
