import { PDFDocument } from 'pdf-lib';
import { describe, expect, it } from 'vitest';
import { exportToFolder, type ExportFileOps } from './exportToFolder';
import { createFakeFileSystem } from './fakeFileSystem';
import { renameSourceFiles } from './renameSourceFiles';
import type { StatFile } from './sourceChanged';
import { sessionFile } from './testFiles';

// Written out, so that a change to the text the user reads fails a test.
const FILE_CHANGED = 'The file has changed since it was processed';

/** The facts the upload kept: 100 bytes, modified at t = 5000. */
const KEPT = { file_size: 100, file_modified_at: 5000 };

/** A disk whose /p/scan.pdf now has the size and time given; null: the stat fails. */
function disk(now: { size: number; mtime: number | null } | null, files: Record<string, string> = {}) {
  const fs = createFakeFileSystem({ caseSensitive: true, files: { '/p/scan.pdf': 'the drawing', ...files } });
  const stat: StatFile = async () => {
    if (!now) throw new Error('No such file or directory (os error 2)');
    return now;
  };
  return { fs, stat };
}

const cases = [
  { name: 'as the upload saw it', now: { size: 100, mtime: 5000 }, kept: KEPT, refused: false },
  { name: 'cut short', now: { size: 40, mtime: 5000 }, kept: KEPT, refused: true },
  { name: 'replaced by a drawing of the same size', now: { size: 100, mtime: 9000 }, kept: KEPT, refused: true },
  { name: 'without a time kept by its upload', now: { size: 1, mtime: 9000 }, kept: { file_size: 100, file_modified_at: null }, refused: false },
  { name: 'that cannot be looked at', now: null, kept: KEPT, refused: false },
];

describe('a source file that changed after it was processed', () => {
  it.each(cases)('rename of one $name: refused $refused', async ({ now, kept, refused }) => {
    const { fs, stat } = disk(now);
    const file = sessionFile('a', { local_path: '/p/scan.pdf', filename: 'scan.pdf', sheet: 'S-102', ...kept });
    const [result] = await renameSourceFiles([file], [file], '{sheet_number}', 3, 1, undefined, { ...fs, stat });
    if (refused) {
      expect(result).toMatchObject({ outcome: 'failed', error: FILE_CHANGED, filename: 'scan.pdf' });
      expect(fs.paths()).toEqual(['/p/scan.pdf']);
    } else {
      expect(result).toMatchObject({ outcome: 'renamed', filename: 'S-102.pdf' });
      expect(fs.paths()).toEqual(['/p/S-102.pdf']);
    }
  });

  it.each(cases)('export of one $name: refused $refused', async ({ now, kept, refused }) => {
    const { fs, stat } = disk(now);
    const copy = await PDFDocument.create().then(async (d) => (d.addPage(), d.save()));
    const ops: ExportFileOps = { ...fs, stat, download: async () => copy };
    const file = sessionFile('a', { local_path: '/p/scan.pdf', filename: 'scan.pdf', sheet: 'S-102', ...kept });
    const [result] = await exportToFolder([file], '/out', '{sheet_number}', 3, 1, undefined, undefined, ops);
    expect(result.outcome).toBe(refused ? 'failed' : 'exported');
    if (refused) expect(result.error).toBe(FILE_CHANGED);
    expect(fs.paths()).toEqual(refused ? ['/p/scan.pdf'] : ['/out/S-102.pdf', '/p/scan.pdf']);
  });

  it('a copy already up to date is left as it is, whatever became of its source', async () => {
    const { fs, stat } = disk({ size: 40, mtime: 9000 }, { '/out/S-102.pdf': 'copy' });
    const ops: ExportFileOps = { ...fs, stat, download: async () => new Uint8Array() };
    const file = sessionFile('a', {
      local_path: '/p/scan.pdf',
      sheet: 'S-102',
      exported_path: '/out/S-102.pdf',
      exported_rotation: 0,
      ...KEPT,
    });
    const [result] = await exportToFolder([file], '/out', '{sheet_number}', 3, 1, undefined, undefined, ops);
    expect(result.outcome).toBe('unchanged');
  });
});
