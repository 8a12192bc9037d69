// What a finger's gesture on the canvas means (backends/web/page-gesture.js),
// in node: the page's touch handlers only measure the gesture and queue what
// this answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { gestureAction } from '../../backends/web/page-gesture.js';

test('gestures: taps click, swipes across turn, a long press or two fingers go back, the rest does nothing', () => {
  const cases = [
    // fingers, moved, dx, dy, heldMs: the action
    [1, false, 3, -2, 80, 'click', 'a tap, within the slop'],
    [1, false, 0, 0, 650, 'right', 'a long press (its timer late)'],
    [2, false, 0, 0, 90, 'right', 'a tap with two fingers'],
    [2, true, -120, 0, 200, '', 'two fingers dragged'],
    [1, true, -120, 10, 200, 'next', 'a swipe to the left'],
    [1, true, 120, -10, 200, 'previous', 'a swipe to the right'],
    [1, true, 40, -100, 150, '', 'a mostly vertical drag 40 px sideways'],
    [1, true, -40, 19, 150, 'next', 'the shortest swipe, just more across than twice up or down'],
    [1, true, -40, 20, 150, '', 'as far across as twice down'],
    [1, true, -39, 0, 150, '', 'too short across'],
    [1, true, -200, 5, 900, 'next', 'a slow swipe is no long press'],
    [1, true, 0, 200, 900, '', 'a drag down'],
  ];
  for (const [fingers, moved, dx, dy, heldMs, action, what] of cases) {
    assert.equal(gestureAction({ fingers, moved, dx, dy, heldMs }), action, what);
  }
});
