import { describe, expect, it } from 'vitest';
import { sessionFile } from '../output/testFiles';
import type { FileEntry } from '../pipeline';
import { copyEntries } from './copyEntries';

const naming = { filenameTemplate: '{prefix} {sheet_number}', prefixWidth: 3, prefixStart: 1 };

function entry(id: string, effective: FileEntry['effective']): FileEntry {
  return { ...sessionFile(id, { filename: `${id}-scan.pdf` }), effective };
}

describe('copyEntries', () => {
  it('copies the effective fields trimmed, the output name at the file position and the file name', () => {
    const files = [entry('a', {}), entry('b', { sheet_number: '  A-101 ', sheet_title: '   ' })];
    expect(copyEntries(files[1], files, naming)).toEqual([
      { label: 'Sheet number', text: 'A-101', copyLabel: 'sheet number', disabled: false },
      { label: 'Sheet title', text: '', copyLabel: 'sheet title', disabled: true },
      { label: 'Output name', text: '002 A-101.pdf', copyLabel: 'output name', disabled: false },
      { label: 'Original file name', text: 'b-scan.pdf', copyLabel: 'original file name', disabled: false },
    ]);
  });

  it('reads the current entry, and a file no longer listed keeps its own name', () => {
    const older = entry('a', { sheet_number: 'OLD' });
    const current = entry('a', { sheet_number: 'NEW' });
    expect(copyEntries(older, [current], naming).map((e) => e.text).slice(0, 3)).toEqual(['NEW', '', '001 NEW.pdf']);
    expect(copyEntries(older, [], naming)[2].text).toBe('a-scan.pdf');
  });
});
