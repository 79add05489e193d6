import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SessionFile } from '../store/sessionFiles';
import { openTestSession, type TestSession } from './testSession';

vi.mock('../store/hostDatabase', () => ({ openHostDatabase: async () => globalThis.__pipelineDatabase }));

type Row = Partial<SessionFile> & { id: string };

let s: TestSession;

/** A folder on a fake disk behind the bridge's exists and rename. */
function disk(s: TestSession, paths: string[]) {
  const present = new Set(paths);
  s.bridge!.reply('plugin:fs|exists', ({ path }) => present.has(path as string));
  s.bridge!.reply('plugin:fs|rename', ({ oldPath, newPath }) => {
    if (present.has(newPath as string)) throw `failed to rename ${oldPath} to ${newPath}: File exists (os error 17)`;
    present.delete(oldPath as string);
    present.add(newPath as string);
    return null;
  });
  return present;
}

const pendingStored = () =>
  s.db.rows(`SELECT value FROM app_state WHERE key = 'pending_renames'`)[0]?.value as string | undefined;

const moved = (from: string, to: string) => JSON.stringify([{ from, to }]);

afterEach(() => {
  s?.bridge?.uninstall();
});

describe('a move noted before a quit', () => {
  const row: Row = { id: 'a', local_path: '/plans/scan.pdf', filename: 'scan.pdf' };

  it.each([
    {
      what: 'made but not recorded: the row is given the new path',
      rows: [row],
      onDisk: ['/plans/A101.pdf'],
      expected: { local_path: '/plans/A101.pdf', filename: 'A101.pdf', original_filename: 'scan.pdf' },
    },
    {
      what: 'made, and the file renamed before: its first name is kept',
      rows: [{ ...row, original_filename: 'first.pdf' }],
      onDisk: ['/plans/A101.pdf'],
      expected: { local_path: '/plans/A101.pdf', filename: 'A101.pdf', original_filename: 'first.pdf' },
    },
    {
      what: 'never made: the row stays',
      rows: [row],
      onDisk: ['/plans/scan.pdf'],
      expected: { local_path: '/plans/scan.pdf', filename: 'scan.pdf', original_filename: null },
    },
    {
      what: 'gone from both places (moved away by the user): the row stays',
      rows: [row],
      onDisk: [],
      expected: { local_path: '/plans/scan.pdf', filename: 'scan.pdf', original_filename: null },
    },
    {
      what: 'already recorded: the row stays',
      rows: [{ ...row, local_path: '/plans/A101.pdf', filename: 'A101.pdf' }],
      onDisk: ['/plans/A101.pdf'],
      expected: { local_path: '/plans/A101.pdf', filename: 'A101.pdf', original_filename: null },
    },
  ])('$what', async ({ rows, onDisk, expected }) => {
    s = await openTestSession();
    disk(s, onDisk);
    await s.seed(rows, { pending_renames: moved('/plans/scan.pdf', '/plans/A101.pdf') });
    await s.state().initialize();

    expect(s.file('a')).toMatchObject(expected);
    expect(s.row('a')).toMatchObject(expected);
    expect(pendingStored()).toBeUndefined();
  });
});

describe('renameFiles', () => {
  const sheet: Row = {
    id: 'a',
    local_path: '/plans/scan.pdf',
    filename: 'scan.pdf',
    document_id: 'd-a',
    extraction_method: 'ocr',
    metadata: { sheet_number: 'A101' },
  };

  it('notes each move before it is made and leaves nothing noted once recorded', async () => {
    s = await openTestSession();
    const present = disk(s, ['/plans/scan.pdf']);
    const notedAtMove: Array<string | undefined> = [];
    s.bridge!.reply('plugin:fs|rename', ({ oldPath, newPath }) => {
      notedAtMove.push(pendingStored());
      present.delete(oldPath as string);
      present.add(newPath as string);
      return null;
    });
    await s.seed([sheet], { filename_template: '{sheet_number}' });
    await s.state().initialize();

    const [result] = await s.state().renameFiles(['a']);

    expect(result.outcome).toBe('renamed');
    expect(notedAtMove).toEqual([moved('/plans/scan.pdf', '/plans/A101.pdf')]);
    expect(pendingStored()).toBeUndefined();
  });

  it('keeps a move whose row could not be written, so the next start finds the file again', async () => {
    s = await openTestSession();
    disk(s, ['/plans/scan.pdf']);
    await s.seed([sheet], { filename_template: '{sheet_number}' });
    await s.state().initialize();
    s.db.exec(`CREATE TRIGGER refuse BEFORE UPDATE OF local_path ON session_files
      BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END`);

    const [result] = await s.state().renameFiles(['a']);
    expect(result.outcome).toBe('failed');
    expect(s.row('a')).toMatchObject({ local_path: '/plans/scan.pdf' });

    s.db.exec('DROP TRIGGER refuse');
    s = await s.restart();
    disk(s, ['/plans/A101.pdf']);
    await s.state().initialize();
    expect(s.file('a')).toMatchObject({ local_path: '/plans/A101.pdf', filename: 'A101.pdf' });
  });
});

describe('restoreOriginalName', () => {
  const renamed: Row = {
    id: 'a',
    local_path: '/plans/A101.pdf',
    filename: 'A101.pdf',
    original_filename: 'scan.pdf',
    renamed_at: '2026-01-01T00:00:00.000Z',
    document_id: 'd-a',
    extraction_method: 'ocr',
    metadata: { sheet_number: 'A101' },
  };

  it('waits for a rename run under way, and notes its move before making it', async () => {
    s = await openTestSession();
    const present = disk(s, ['/plans/A101.pdf']);
    await s.seed([renamed], { filename_template: '{sheet_number}-{prefix}' });
    await s.state().initialize();
    const moves: Array<[string, string | undefined]> = [];
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    s.bridge!.reply('plugin:fs|rename', async ({ oldPath, newPath }) => {
      moves.push([`${oldPath} -> ${newPath}`, pendingStored()]);
      if (moves.length === 1) await held;
      present.delete(oldPath as string);
      present.add(newPath as string);
      return null;
    });

    const run = s.state().renameFiles(['a']);
    await vi.waitFor(() => expect(moves).toHaveLength(1));
    const restore = s.state().restoreOriginalName('a');
    await new Promise((r) => setTimeout(r, 20));
    expect(moves).toHaveLength(1);
    release();
    await run;
    expect(await restore).toBe(true);

    expect(moves).toEqual([
      ['/plans/A101.pdf -> /plans/A101-001.pdf', moved('/plans/A101.pdf', '/plans/A101-001.pdf')],
      ['/plans/A101-001.pdf -> /plans/scan.pdf', JSON.stringify([{ from: '/plans/A101-001.pdf', to: '/plans/scan.pdf', restore: true }])],
    ]);
    expect(s.row('a')).toMatchObject({ local_path: '/plans/scan.pdf', renamed_at: null, original_filename: 'scan.pdf' });
    expect(pendingStored()).toBeUndefined();
  });

  it('a restore whose row could not be written is recorded as a restore at the next start', async () => {
    s = await openTestSession();
    disk(s, ['/plans/A101.pdf']);
    await s.seed([renamed]);
    await s.state().initialize();
    s.db.exec(`CREATE TRIGGER refuse BEFORE UPDATE OF local_path ON session_files
      BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END`);
    await expect(s.state().restoreOriginalName('a')).rejects.toThrow(/disk is full/);

    s.db.exec('DROP TRIGGER refuse');
    s = await s.restart();
    disk(s, ['/plans/scan.pdf']);
    await s.state().initialize();
    const expected = { local_path: '/plans/scan.pdf', filename: 'scan.pdf', renamed_at: null, original_filename: 'scan.pdf' };
    expect(s.file('a')).toMatchObject(expected);
    expect(s.row('a')).toMatchObject(expected);
  });
});

describe('a copy noted before a quit', () => {
  const file: Row = { id: 'a', document_id: 'd-a', extraction_method: 'ocr', rotation: 90 };
  const earlier = { ...file, exported_path: '/out/old.pdf', exported_rotation: 0 };

  it.each([
    {
      what: 'written but not recorded: it becomes the file’s copy, with the rotation it was written with',
      row: file,
      noted: [{ id: 'a', to: '/out/A101.pdf', rotation: 90 }],
      onDisk: ['/out/A101.pdf'],
      expected: { exported_path: '/out/A101.pdf', exported_rotation: 90 },
    },
    {
      what: 'moved but not recorded: it is found under its new name, its rotation as recorded',
      row: earlier,
      noted: [{ id: 'a', to: '/out/A101.pdf', rotation: null }],
      onDisk: ['/out/A101.pdf'],
      expected: { exported_path: '/out/A101.pdf', exported_rotation: 0 },
    },
    {
      what: 'moved and then perhaps rewritten: the rotation is left for the next export to write again',
      row: earlier,
      noted: [
        { id: 'a', to: '/out/A101.pdf', rotation: null },
        { id: 'a', to: '/out/A101.pdf', rotation: 90 },
      ],
      onDisk: ['/out/A101.pdf'],
      expected: { exported_path: '/out/A101.pdf', exported_rotation: 0 },
    },
    {
      what: 'never written: the row stays',
      row: earlier,
      noted: [{ id: 'a', to: '/out/A101.pdf', rotation: 90 }],
      onDisk: ['/out/old.pdf'],
      expected: { exported_path: '/out/old.pdf', exported_rotation: 0 },
    },
  ])('$what', async ({ row, noted, onDisk, expected }) => {
    s = await openTestSession();
    disk(s, onDisk);
    await s.seed([row], { pending_copies: JSON.stringify(noted) });
    await s.state().initialize();

    expect(s.file('a')).toMatchObject(expected);
    expect(s.row('a')).toMatchObject(expected);
    expect(s.db.rows(`SELECT value FROM app_state WHERE key = 'pending_copies'`)).toEqual([]);
  });

  it('an export whose row could not be written leaves its copy noted, and the next start records it', async () => {
    s = await openTestSession();
    disk(s, []);
    s.bridge!.reply('plugin:fs|mkdir', null);
    s.bridge!.reply('plugin:fs|read_dir', []);
    s.bridge!.reply('plugin:fs|write_file', null);
    s.service.getDocument.mockResolvedValue({ documentId: 'd-a', downloadUrl: 'https://copies.localhost/d-a' } as never);
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(new Uint8Array([37, 80, 68, 70])));
    await s.seed([{ ...file, rotation: 0, metadata: { sheet_number: 'A101' } }], {
      filename_template: '{sheet_number}',
      output_directory: '/out',
    });
    await s.state().initialize();
    s.db.exec(`CREATE TRIGGER refuse BEFORE UPDATE OF exported_path ON session_files
      BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END`);

    const [result] = await s.state().exportFiles(['a']);
    expect(result.outcome).toBe('failed');
    expect(s.row('a')).toMatchObject({ exported_path: null });

    s.db.exec('DROP TRIGGER refuse');
    s = await s.restart();
    disk(s, ['/out/A101.pdf']);
    await s.state().initialize();
    expect(s.file('a')).toMatchObject({ exported_path: '/out/A101.pdf', exported_rotation: 0 });
  });
});
