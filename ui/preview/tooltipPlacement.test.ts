import { describe, expect, it } from 'vitest';
import { placeTooltip, tooltipBounds, tooltipMaxWidth } from './tooltipPlacement';

const viewport = { left: 100, top: 100, right: 900, bottom: 700 };
const size = { width: 120, height: 20 };
const box = (left: number, top: number, width = 50, height = 10) => ({ left, top, right: left + width, bottom: top + height });

describe('tooltip placement', () => {
  it.each([
    ['above a line with room', box(300, 400), { left: 300, top: 374 }],
    ['below a line near the top', box(300, 110), { left: 300, top: 126 }],
    ['pushed left to stay 4 px inside the right edge', box(860, 400), { left: 776, top: 374 }],
    ['pushed right to stay inside the left edge', box(90, 400), { left: 104, top: 374 }],
    ['inside the bottom when neither above nor below fits', box(300, 104, 50, 590), { left: 300, top: 676 }],
  ])('%s', (_, anchor, expected) => {
    expect(placeTooltip(anchor, size, viewport)).toEqual(expected);
  });

  it('cuts the bounds to the window, and takes the window without bounds', () => {
    expect(tooltipBounds({ left: -20, top: -5, right: 1500, bottom: 900 }, 1280, 800)).toEqual({ left: 0, top: 0, right: 1280, bottom: 800 });
    expect(tooltipBounds(null, 1280, 800)).toEqual({ left: 0, top: 0, right: 1280, bottom: 800 });
  });

  it.each([
    [30, 40],
    [200, 192],
    [1000, 320],
  ])('in bounds %i px wide the tooltip is at most %i px wide', (width, expected) => {
    expect(tooltipMaxWidth(box(0, 0, width, 100))).toBe(expected);
  });
});
