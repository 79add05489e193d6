import { describe, expect, it } from 'vitest';
import { sessionFile } from '../output/testFiles';
import type { FileEntry } from '../pipeline';
import { nextDirection, sortedIds, SORT_DESCRIPTORS } from './fileTableSort';

function entry(id: string, filename: string, number = '', title = '', effective?: Record<string, string>): FileEntry {
  const file = sessionFile(id, { filename, metadata: { sheet_number: number, sheet_title: title } });
  return { ...file, effective: effective ?? file.metadata };
}

describe('sortedIds', () => {
  const files = [
    entry('a', 'A10.pdf', 'A10', 'Roof'),
    entry('b', 'a2.pdf', 'A2', ''),
    entry('c', 'Élévation.pdf', 'a1', 'elevations'),
    entry('d', 'B1.pdf', '', '  '),
    entry('e', 'b1.PDF', 'B1', 'Ground'),
  ];

  it.each([
    ['file', 'asc', ['b', 'a', 'd', 'e', 'c']],
    ['file', 'desc', ['c', 'e', 'd', 'a', 'b']],
    // Blank (or only white space) values stay last in their old order, in both directions.
    ['sheet_number', 'asc', ['c', 'b', 'a', 'e', 'd']],
    ['sheet_number', 'desc', ['e', 'a', 'b', 'c', 'd']],
    ['sheet_title', 'asc', ['c', 'e', 'a', 'b', 'd']],
    ['sheet_title', 'desc', ['a', 'e', 'c', 'b', 'd']],
  ] as const)('by %s %s', (column, direction, expected) => {
    expect(sortedIds(files, column, direction)).toEqual(expected);
  });

  it('sorts by the effective values, not the stored ones', () => {
    const ruled = [entry('x', 'x.pdf', 'b', '', { sheet_number: 'Z' }), entry('y', 'y.pdf', 'z', '', { sheet_number: 'A' })];
    expect(sortedIds(ruled, 'sheet_number', 'asc')).toEqual(['y', 'x']);
  });
});

describe('nextDirection', () => {
  it.each([
    [null, 'file', 'asc'],
    [{ column: 'file', direction: 'asc' }, 'file', 'desc'],
    [{ column: 'file', direction: 'desc' }, 'file', 'asc'],
    [{ column: 'file', direction: 'asc' }, 'sheet_title', 'asc'],
  ] as const)('after %j, %s sorts %s', (last, column, expected) => {
    expect(nextDirection(last, column)).toBe(expected);
  });

  it('labels the columns by their field labels in lower case', () => {
    expect(SORT_DESCRIPTORS.map((d) => d.label)).toEqual(['file name', 'sheet number', 'sheet title']);
  });
});
