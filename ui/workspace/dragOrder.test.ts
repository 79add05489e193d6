import { describe, expect, it } from 'vitest';
import { closestRow, movedByPosition, movedOrder, rowShift } from './dragOrder';

describe('closestRow', () => {
  // Rows of 32 px, the third one taller.
  const rows = [
    { start: 0, size: 32 },
    { start: 32, size: 32 },
    { start: 64, size: 64 },
    { start: 128, size: 32 },
  ];
  it.each([
    [-50, 0],
    [16, 0],
    [31, 0],
    [33, 1],
    [70, 1], // 22 from the second centre, 26 from the third
    [100, 2],
    [110, 2],
    [130, 3],
    [140, 3],
    [1000, 3],
  ])('a centre at %i is closest to row %i', (centre, expected) => {
    expect(closestRow(rows, centre)).toBe(expected);
  });

  it('finds nothing in an empty list', () => {
    expect(closestRow([], 10)).toBe(-1);
  });
});

describe('rowShift', () => {
  it.each([
    // index, from, to, shift
    [1, 1, 3, 0],
    [2, 1, 3, -32],
    [3, 1, 3, -32],
    [4, 1, 3, 0],
    [0, 3, 1, 0],
    [1, 3, 1, 32],
    [2, 3, 1, 32],
    [2, 3, -1, 0],
  ])('row %i while %i is held over %i moves %i px', (index, from, to, shift) => {
    expect(rowShift(index, from, to, 32)).toBe(shift);
  });
});

describe('movedOrder', () => {
  it.each([
    ['down', 'a', 'c', ['b', 'c', 'a', 'd']],
    ['up', 'd', 'b', ['a', 'd', 'b', 'c']],
    ['onto itself', 'b', 'b', null],
    ['onto a file that is gone', 'b', 'x', null],
  ])('moves %s', (_, moved, onto, expected) => {
    expect(movedOrder(['a', 'b', 'c', 'd'], moved, onto)).toEqual(expected);
  });

  it('keeps a file added while dragging', () => {
    expect(movedOrder(['a', 'b', 'c', 'new'], 'a', 'c')).toEqual(['b', 'c', 'a', 'new']);
  });

  it.each([
    [0, 1, ['b', 'a', 'c']],
    [2, 1, ['a', 'c', 'b']],
    [2, 3, null],
    [1, 1, null],
  ])('by position from %i to %i', (from, to, expected) => {
    expect(movedByPosition(['a', 'b', 'c'], from, to)).toEqual(expected);
  });
});
