import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../foundation/fakeBridge';
import { createFakeFileSystem } from './fakeFileSystem';
import { renameSourceFiles, type RenameResult } from './renameSourceFiles';
import { sessionFile } from './testFiles';

// The texts the user reads, written out here so that a change to them fails a test.
const RENAME_NOT_IN_BROWSER = 'Renaming files is not supported in the browser';
const NO_FILE_ON_DISK = 'No original file on disk to rename';
const NOT_IN_LIST = 'File is not in the current list';
const FILE_MOVED_AWAY = 'The original file is no longer at this location — it may have been moved, renamed, or deleted.';

const TEMPLATE = '{sheet_number}';

/** A session file at a path whose output name is `${sheet}.pdf`. */
const at = (id: string, path: string, sheet: string) =>
  sessionFile(id, { local_path: path, filename: path.slice(path.lastIndexOf('/') + 1), sheet });

interface Case {
  name: string;
  caseSensitive: boolean;
  disk: string[];
  files: ReturnType<typeof at>[];
  results: Array<[RenameResult['outcome'], string, string | null]>;
  /** Each path after the run, with the path its content started at. */
  after: Record<string, string>;
}

const cases: Case[] = [
  {
    name: 'a name that already matches is left alone',
    caseSensitive: true,
    disk: ['/p/A101.pdf'],
    files: [at('a', '/p/A101.pdf', 'A101')],
    results: [['unchanged', 'A101.pdf', '/p/A101.pdf']],
    after: { '/p/A101.pdf': '/p/A101.pdf' },
  },
  ...[true, false].map((caseSensitive) => ({
    name: `only the letter case changes (${caseSensitive ? 'case-sensitive' : 'case-insensitive'})`,
    caseSensitive,
    disk: ['/p/a101.pdf'],
    files: [at('a', '/p/a101.pdf', 'A101')],
    results: [['renamed', 'A101.pdf', '/p/A101.pdf']] as Case['results'],
    after: { '/p/A101.pdf': '/p/a101.pdf' },
  })),
  {
    name: 'two files of one folder with one target: the second is numbered',
    caseSensitive: false,
    disk: ['/p/x.pdf', '/p/y.pdf'],
    files: [at('a', '/p/x.pdf', 'A101'), at('b', '/p/y.pdf', 'A101')],
    results: [
      ['renamed', 'A101.pdf', '/p/A101.pdf'],
      ['renamed', 'A101 (2).pdf', '/p/A101 (2).pdf'],
    ],
    after: { '/p/A101.pdf': '/p/x.pdf', '/p/A101 (2).pdf': '/p/y.pdf' },
  },
  {
    name: 'a name this run confirmed is not given to another file',
    caseSensitive: true,
    disk: ['/p/A101.pdf', '/p/y.pdf'],
    files: [at('a', '/p/A101.pdf', 'A101'), at('b', '/p/y.pdf', 'A101')],
    results: [
      ['unchanged', 'A101.pdf', '/p/A101.pdf'],
      ['renamed', 'A101 (2).pdf', '/p/A101 (2).pdf'],
    ],
    after: { '/p/A101.pdf': '/p/A101.pdf', '/p/A101 (2).pdf': '/p/y.pdf' },
  },
  {
    name: 'one target in two folders is no collision',
    caseSensitive: true,
    disk: ['/p/x.pdf', '/q/y.pdf'],
    files: [at('a', '/p/x.pdf', 'A101'), at('b', '/q/y.pdf', 'A101')],
    results: [
      ['renamed', 'A101.pdf', '/p/A101.pdf'],
      ['renamed', 'A101.pdf', '/q/A101.pdf'],
    ],
    after: { '/p/A101.pdf': '/p/x.pdf', '/q/A101.pdf': '/q/y.pdf' },
  },
  {
    name: 'unrelated holders push the file to the first free number',
    caseSensitive: true,
    disk: ['/p/A101.pdf', '/p/A101 (2).pdf', '/p/A101 (4).pdf', '/p/x.pdf'],
    files: [at('a', '/p/x.pdf', 'A101')],
    results: [['renamed', 'A101 (3).pdf', '/p/A101 (3).pdf']],
    after: {
      '/p/A101.pdf': '/p/A101.pdf',
      '/p/A101 (2).pdf': '/p/A101 (2).pdf',
      '/p/A101 (3).pdf': '/p/x.pdf',
      '/p/A101 (4).pdf': '/p/A101 (4).pdf',
    },
  },
  {
    name: 'a numbered own name is reached and kept: nothing moved, so unchanged',
    caseSensitive: true,
    disk: ['/p/A101.pdf', '/p/A101 (2).pdf'],
    files: [at('a', '/p/A101 (2).pdf', 'A101')],
    results: [['unchanged', 'A101 (2).pdf', '/p/A101 (2).pdf']],
    after: { '/p/A101.pdf': '/p/A101.pdf', '/p/A101 (2).pdf': '/p/A101 (2).pdf' },
  },
  {
    name: 'a name that is the target spelt with decomposed accents is unchanged',
    caseSensitive: true,
    disk: ['/p/Cafe\u0301.pdf'],
    files: [at('a', '/p/Cafe\u0301.pdf', 'Caf\u00e9')],
    results: [['unchanged', 'Cafe\u0301.pdf', '/p/Cafe\u0301.pdf']],
    after: { '/p/Cafe\u0301.pdf': '/p/Cafe\u0301.pdf' },
  },
  {
    name: 'another file holding the target in decomposed spelling is a collision',
    caseSensitive: true,
    disk: ['/p/Cafe\u0301.pdf', '/p/x.pdf'],
    files: [at('a', '/p/x.pdf', 'Caf\u00e9')],
    results: [['renamed', 'Caf\u00e9 (2).pdf', '/p/Caf\u00e9 (2).pdf']],
    after: { '/p/Cafe\u0301.pdf': '/p/Cafe\u0301.pdf', '/p/Caf\u00e9 (2).pdf': '/p/x.pdf' },
  },
  {
    name: 'a name this run gave in composed form is not given again in decomposed form',
    caseSensitive: true,
    disk: ['/p/x.pdf', '/p/Cafe\u0301 (2).pdf'],
    files: [at('a', '/p/x.pdf', 'Caf\u00e9'), at('b', '/p/Cafe\u0301 (2).pdf', 'Cafe\u0301')],
    results: [
      ['renamed', 'Caf\u00e9.pdf', '/p/Caf\u00e9.pdf'],
      ['unchanged', 'Cafe\u0301 (2).pdf', '/p/Cafe\u0301 (2).pdf'],
    ],
    after: { '/p/Caf\u00e9.pdf': '/p/x.pdf', '/p/Cafe\u0301 (2).pdf': '/p/Cafe\u0301 (2).pdf' },
  },
  {
    name: 'a file moved away since it was added',
    caseSensitive: true,
    disk: [],
    files: [at('a', '/p/x.pdf', 'A101')],
    results: [['failed', 'A101.pdf', null]],
    after: {},
  },
  {
    // Both names can live side by side here; a case-only rename must not take the other's place.
    name: 'a case variant held by another file on a case-sensitive system',
    caseSensitive: true,
    disk: ['/p/a101.pdf', '/p/A101.pdf'],
    files: [at('a', '/p/a101.pdf', 'A101')],
    results: [['renamed', 'A101 (2).pdf', '/p/A101 (2).pdf']],
    after: { '/p/A101.pdf': '/p/A101.pdf', '/p/A101 (2).pdf': '/p/a101.pdf' },
  },
  {
    name: 'a folder whose name holds a backslash',
    caseSensitive: true,
    disk: ['/p/a\\b/x.pdf'],
    files: [at('a', '/p/a\\b/x.pdf', 'A101')],
    results: [['renamed', 'A101.pdf', '/p/a\\b/A101.pdf']],
    after: { '/p/a\\b/A101.pdf': '/p/a\\b/x.pdf' },
  },
];

describe('renameSourceFiles', () => {
  it.each(cases)('$name', async ({ caseSensitive, disk, files, results, after }) => {
    const fs = createFakeFileSystem({ caseSensitive, files: Object.fromEntries(disk.map((p) => [p, p])) });
    const seen: RenameResult[] = [];
    const got = await renameSourceFiles(files, files, TEMPLATE, 3, 1, async (r) => void seen.push(r), fs);
    expect(got.map((r) => [r.outcome, r.filename, r.newPath])).toEqual(results);
    expect(got.map((r) => r.fileId)).toEqual(files.map((f) => f.id));
    expect(seen).toEqual(got.filter((r) => r.outcome !== 'failed'));
    // Each file's content is where it went: nothing was overwritten or lost.
    expect(Object.fromEntries(fs.paths().map((p) => [p, fs.read(p)]))).toEqual(after);
  });

  it('leaves the disk alone for an unchanged name', async () => {
    const fs = createFakeFileSystem({ caseSensitive: true, files: { '/p/A101.pdf': '' } });
    const file = at('a', '/p/A101.pdf', 'A101');
    await renameSourceFiles([file], [file], TEMPLATE, 3, 1, undefined, fs);
    expect(fs.calls.filter((c) => c.op === 'rename')).toEqual([]);
  });

  it('names each failure and carries on with the next file', async () => {
    const fs = createFakeFileSystem({ caseSensitive: true, files: { '/p/x.pdf': 'x', '/p/y.pdf': 'y', '/p/z.pdf': 'z' } });
    fs.failOn('rename', '/p/y.pdf', 'Permission denied (os error 13)');
    const noPath = sessionFile('n', { filename: 'n.pdf', sheet: 'N1' });
    const stray = at('s', '/p/z.pdf', 'S1');
    const x = at('x', '/p/x.pdf', 'X1');
    const y = at('y', '/p/y.pdf', 'Y1');
    const all = [noPath, x, y];
    const got = await renameSourceFiles([noPath, stray, y, x], all, TEMPLATE, 3, 1, undefined, fs);
    expect(got).toEqual([
      { fileId: 'n', filename: 'n.pdf', newPath: null, outcome: 'failed', error: NO_FILE_ON_DISK },
      { fileId: 's', filename: 'z.pdf', newPath: null, outcome: 'failed', error: NOT_IN_LIST },
      { fileId: 'y', filename: 'Y1.pdf', newPath: null, outcome: 'failed', error: 'This program is not allowed to change the file or its folder' },
      { fileId: 'x', filename: 'X1.pdf', newPath: '/p/X1.pdf', outcome: 'renamed' },
    ]);
    expect(fs.paths()).toEqual(['/p/X1.pdf', '/p/y.pdf', '/p/z.pdf']);
  });

  it('reports a failed onResult as failed, the file already under its new name', async () => {
    const fs = createFakeFileSystem({ caseSensitive: true, files: { '/p/x.pdf': 'x', '/p/y.pdf': 'y' } });
    const files = [at('x', '/p/x.pdf', 'A101'), at('y', '/p/y.pdf', 'A101')];
    const onResult = async (r: RenameResult) => {
      if (r.fileId === 'x') throw new Error('database is locked');
    };
    const got = await renameSourceFiles(files, files, TEMPLATE, 3, 1, onResult, fs);
    expect(got).toEqual([
      { fileId: 'x', filename: 'A101.pdf', newPath: null, outcome: 'failed', error: FILE_MOVED_AWAY },
      // The name is held on disk now, so the next file still steps aside.
      { fileId: 'y', filename: 'A101 (2).pdf', newPath: '/p/A101 (2).pdf', outcome: 'renamed' },
    ]);
  });

  it('finishes each file, onResult included, before the next one starts', async () => {
    const fs = createFakeFileSystem({ caseSensitive: true, files: { '/p/x.pdf': 'x', '/p/y.pdf': 'y' } });
    const files = [at('x', '/p/x.pdf', 'A1'), at('y', '/p/y.pdf', 'B1')];
    const log: string[] = [];
    const onResult = async (r: RenameResult) => {
      await new Promise((resolve) => setTimeout(resolve, 5));
      log.push(`recorded ${r.fileId} after ${fs.calls.length} calls`);
    };
    await renameSourceFiles(files, files, TEMPLATE, 3, 1, onResult, fs);
    expect(log).toEqual(['recorded x after 2 calls', 'recorded y after 4 calls']);
  });

  it('numbers from the position in the whole list and the starting name', async () => {
    const fs = createFakeFileSystem({ caseSensitive: true, files: { '/p/Site plan.pdf': '' } });
    const file = sessionFile('b', { local_path: '/p/Site plan.pdf', filename: 'Site plan.pdf', original_filename: 'scan 7.pdf', sheet: 'A1' });
    const got = await renameSourceFiles([file], [sessionFile('a'), file], '{prefix} {sheet_number} {original}', 2, 10, undefined, fs);
    expect(got[0]).toMatchObject({ outcome: 'renamed', filename: '11 A1 scan 7.pdf' });
  });

  describe('without file operations', () => {
    let bridge: FakeBridge | undefined;
    afterEach(() => bridge?.uninstall());

    it('refuses every file in a plain browser', async () => {
      const file = at('a', '/p/x.pdf', 'A101');
      expect(await renameSourceFiles([file], [file], TEMPLATE, 3, 1)).toEqual([
        { fileId: 'a', filename: 'x.pdf', newPath: null, outcome: 'failed', error: RENAME_NOT_IN_BROWSER },
      ]);
    });

    it('uses the shell’s file-system service inside the host', async () => {
      bridge = installFakeBridge({ 'plugin:fs|exists': false, 'plugin:fs|rename': null });
      const file = at('a', '/p/x.pdf', 'A101');
      expect(await renameSourceFiles([file], [file], TEMPLATE, 3, 1)).toEqual([
        { fileId: 'a', filename: 'A101.pdf', newPath: '/p/A101.pdf', outcome: 'renamed' },
      ]);
      expect(bridge.calls).toEqual([
        { cmd: 'plugin:fs|exists', args: { path: '/p/A101.pdf' } },
        { cmd: 'plugin:fs|rename', args: { oldPath: '/p/x.pdf', newPath: '/p/A101.pdf' } },
      ]);
    });
  });
});
