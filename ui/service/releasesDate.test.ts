import { describe, expect, it } from 'vitest';
import { formatReleaseDate } from './releasesDate';

describe('formatReleaseDate', () => {
  it.each([
    ['2025-03-01', 'March 1, 2025'],
    ['2024-02-29', 'February 29, 2024'],
    ['2025-12-31', 'December 31, 2025'],
    // Not a real day: shown as written, never rolled over or thrown on.
    ['2025-02-30', '2025-02-30'],
    ['2025-13-01', '2025-13-01'],
    ['March 2025', 'March 2025'],
    ['2025-3-1', '2025-3-1'],
    ['2025-03-01T10:00:00Z', '2025-03-01T10:00:00Z'],
  ])('%s shows as %s', (date, shown) => {
    expect(formatReleaseDate(date, 'en-US')).toBe(shown);
  });
});
