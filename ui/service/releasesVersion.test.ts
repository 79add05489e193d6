import { describe, expect, it } from 'vitest';
import { compareVersions } from './releasesVersion';

describe('compareVersions', () => {
  it.each([
    ['1.2', '1.2.0', 0],
    ['1.10', '1.9', 1],
    ['0.6.1', '0.6.2', -1],
    ['0.7.0', '0.6.9', 1],
    ['0.6.1-beta', '0.6.0', 0],
    ['1..2', '1.0.2', 0],
    ['1.x', '1', 0],
    ['', '0', 0],
    ['2', '10', -1],
  ])('%s against %s has the sign %d', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
    expect(Math.sign(compareVersions(b, a))).toBe(-sign || 0);
  });
});
