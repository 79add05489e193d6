import { describe, expect, it } from 'vitest';
import { dragHeight, grownHeight, railOpenHeight, shownTopHeight, upperLimit } from './splitLayout';

describe('upperLimit', () => {
  it.each([
    ['a 700 px split area', 700, 900, 500],
    ['a 300 px split area', 300, 900, 100],
    ['no split area: from the window', null, 900, 580],
  ])('%s', (_, area, windowHeight, limit) => {
    expect(upperLimit(area, windowHeight)).toBe(limit);
  });
});

describe('dragHeight', () => {
  it.each([
    ['follows the pointer', 260, 50, 500, 310],
    ['stops at L far down', 260, 5000, 500, 500],
    ['stops at 140 far up', 260, -5000, 500, 140],
    ['with L below 160, can still reach 160', 150, 500, 100, 160],
    ['with L below 160, not below 140', 150, -500, 100, 140],
  ])('%s', (_, start, dy, limit, expected) => {
    expect(dragHeight(start, dy, limit)).toBe(expected);
  });
});

describe('grownHeight', () => {
  it.each([
    ['grows by what overflows', 300, 80, 500, 380],
    ['not past L', 460, 80, 500, 500],
    ['already above L: stays, never shrinks', 560, 80, 500, 560],
  ])('%s', (_, top, extra, limit, expected) => {
    expect(grownHeight(top, extra, limit)).toBe(expected);
  });
});

describe('railOpenHeight', () => {
  it.each([
    [260, 360],
    [420, 420],
  ])('%i becomes %i', (top, expected) => expect(railOpenHeight(top)).toBe(expected));
});

describe('shownTopHeight', () => {
  it.each([
    ['fits', 260, 700, 260],
    ['taller than the split area allows: the preview keeps its 180 px', 360, 478, 278],
    ['the 160 px floor in a short area gives way too', 160, 300, 100],
    ['no room at all', 260, 150, 0],
    ['not measured yet', 260, null, 260],
  ])('%s', (_, top, area, expected) => {
    expect(shownTopHeight(top, area)).toBe(expected);
  });
});
