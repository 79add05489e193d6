import { describe, expect, it } from 'vitest';
import { sessionFile } from '../output/testFiles';
import type { FileEntry } from '../pipeline';
import { filterMatcher } from './fileTableFilter';

const file = ((): FileEntry => {
  const f = sessionFile('x', { filename: 'Scan-0042.PDF', metadata: { sheet_number: 'a101', sheet_title: 'ground floor' } });
  return { ...f, effective: { sheet_number: 'A-101', sheet_title: 'Ground Floor Plan' } };
})();

describe('filterMatcher', () => {
  it.each([
    ['', true],
    ['   ', true],
    ['scan-00', true],
    ['  SCAN  ', true],
    ['a-101', true], // the effective value
    ['a101', false], // the stored value before the rules
    ['floor plan', true],
    ['0042.pdf g', false], // no match across two texts
    ['roof', false],
  ])('%j matches: %s', (query, expected) => {
    expect(filterMatcher(query)(file)).toBe(expected);
  });
});
