import { describe, expect, it } from 'vitest';
import { polygonPoints } from './ocrPolygon';

const page = { width: 1000, height: 500 };
/** One corner repeated four times: the point under test is the first pair. */
const at = (x: number, y: number) => [x, y, x, y, x, y, x, y];
const first = (points: string | null) => points?.split(' ')[0];

describe('polygonPoints', () => {
  it.each([
    // rotation, drawn width × height, expected first point
    [0, 1000, 500, '100,50'],
    [0, 500, 250, '50,25'],
    [90, 500, 1000, '450,100'],
    [180, 1000, 500, '900,450'],
    [270, 500, 1000, '50,900'],
    [-90, 500, 1000, '50,900'],
    [450, 500, 1000, '450,100'],
  ])('rotation %i on a %i×%i drawing puts (100, 50) at %s', (rotation, w, h, expected) => {
    expect(first(polygonPoints(at(100, 50), page, rotation, w, h))).toBe(expected);
  });

  it('writes every pair in order, separated by single spaces', () => {
    expect(polygonPoints([0, 0, 10, 0, 10, 5, 0, 5], page, 0, 2000, 1000)).toBe('0,0 20,0 20,10 0,10');
  });

  it.each([[[]], [[1, 2, 3, 4, 5, 6]]])('draws nothing for a polygon of %j', (polygon) => {
    expect(polygonPoints(polygon, page, 0, 100, 100)).toBeNull();
  });
});
