import { describe, expect, it } from 'vitest';
import { nextFitLevel } from './toolbarFit';

describe('nextFitLevel', () => {
  const widths = (...w: Array<[number, number]>) => new Map(w);
  it.each([
    ['fits with every label', 0, widths([0, 800]), 900, 0],
    ['too wide: one more group gives up its labels', 0, widths([0, 1000]), 900, 1],
    ['too wide at the last level: stays', 3, widths([3, 950]), 900, 3],
    ['fits, and the level below was never tried: try it', 2, widths([2, 700]), 900, 1],
    ['fits, and the level below fits too: go down', 2, widths([1, 850], [2, 700]), 900, 1],
    ['fits, and the level below was too wide: stay', 2, widths([1, 950], [2, 700]), 900, 2],
    ['the level below fits exactly', 1, widths([0, 900], [1, 700]), 900, 0],
  ])('%s', (_, level, needed, width, expected) => {
    expect(nextFitLevel(level, needed, width, 3)).toBe(expected);
  });
});
