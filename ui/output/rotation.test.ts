import { describe, expect, it } from 'vitest';
import { normalizeRotation, rotationFromPageAngle } from './rotation';

describe('normalizeRotation', () => {
  it.each([
    [null, 0], [NaN, 0], [Infinity, 0], [undefined, 0],
    [44, 0], [45, 90], [46, 90], [90, 90], [450, 90],
    [-45, 0], [-46, 270], [-90, 270], [225, 270],
    [135, 180], [-135, 270], [315, 0], [360, 0], [-270, 90], [-0, 0],
  ])('%s gives %s', (input, expected) => {
    expect(Object.is(normalizeRotation(input as number | null), expected)).toBe(true);
  });
});

describe('rotationFromPageAngle', () => {
  it.each([
    [null, 0], [0, 0], [10, 0], [15, 0], [16, 0], [45, 0], [74, 0], [-2, 0], [358, 0],
    [75, 270], [88, 270], [90, 270], [92, 270], [105, 270],
    [106, 0],
    [178, 180], [180, 180], [185, 180],
    [270, 90], [-88, 90], [-90, 90],
  ])('a page read at %s needs %s', (angle, expected) => {
    expect(rotationFromPageAngle(angle as number | null)).toBe(expected);
  });
});
