import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SessionFile } from '../store/sessionFiles';
import type { FileStoreState } from './fileStoreState';
import { openTestSession, statusAnswer, type TestSession } from './testSession';

vi.mock('../store/hostDatabase', () => ({ openHostDatabase: async () => globalThis.__pipelineDatabase }));
vi.mock('../store/browserDatabase', () => ({ openBrowserDatabase: async () => globalThis.__pipelineDatabase }));

let s: TestSession;

async function start(rows: Array<Partial<SessionFile> & { id: string }>, inShell = true) {
  s = await openTestSession({ inShell });
  await s.seed(rows);
  await s.state().initialize();
}

/** Replaces the two automation restarts with spies. */
function watchRestarts() {
  const rename = vi.fn();
  const exp = vi.fn();
  s.store.setState({ syncAutoRename: rename, syncAutoExport: exp });
  return () => [rename.mock.calls.length > 0, exp.mock.calls.length > 0];
}

const sent = () => s.service.submitMetadata.mock.calls;

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the field write queue', () => {
  it('a value typed while an extraction is being applied survives the merge', async () => {
    vi.useFakeTimers();
    await start([{ id: 'a', status: 'processing', document_id: 'd-a', extraction_method: null }]);
    s.service.getDocumentStatuses.mockResolvedValue([
      statusAnswer('d-a', { status: 'completed', extractionMethod: 'ocr', sheetNumber: 'A-101', sheetTitle: 'PLAN' }),
    ]);
    let typed: Promise<void> | undefined;
    const unsubscribe = s.store.subscribe((state) => {
      if (!typed && state.files[0].status === 'completed') typed = state.setFileMetadataField('a', 'sheet_number', 'X-9');
    });
    await vi.advanceTimersByTimeAsync(1500);
    await typed;
    unsubscribe();
    expect(s.file('a')).toMatchObject({ metadata: { sheet_number: 'X-9', sheet_title: 'PLAN' }, auto_fields: ['sheet_title'] });
    expect(JSON.parse(String(s.row('a')?.metadata))).toEqual({ sheet_number: 'X-9', sheet_title: 'PLAN' });
  });

  it('a failed write rejects its own edit only; the next edits go ahead', async () => {
    await start([{ id: 'a', metadata: { sheet_title: 'Plan' } }]);
    const execute = s.db.handle.execute;
    let failNext = true;
    vi.spyOn(s.db.handle, 'execute').mockImplementation((query, values) => {
      if (failNext && query.startsWith('UPDATE session_files')) {
        failNext = false;
        return Promise.reject(new Error('database is locked'));
      }
      return execute(query, values);
    });
    const first = s.state().setFileMetadataField('a', 'sheet_number', 'A-1');
    const second = s.state().setFileMetadataField('a', 'sheet_number', 'A-2');
    await expect(first).rejects.toThrow('database is locked');
    await second;
    expect(s.file('a')?.metadata).toEqual({ sheet_title: 'Plan', sheet_number: 'A-2' });
  });
});

describe('setFileMetadataField', () => {
  beforeEach(() =>
    start([
      {
        id: 'a',
        document_id: 'd-a',
        metadata: { sheet_number: 'a-1', sheet_title: 'plan' },
        auto_fields: ['sheet_number', 'sheet_title'],
        auto_accepted: true,
      },
    ]),
  );

  it('marks only the edited field reviewed, takes the automatic acceptance away and sends what was typed', async () => {
    s.state().setDraftRules({ enabled: true, sheetNumber: { case: 'upper', separator: 'as-is' }, sheetTitle: { case: 'upper' }, replacements: [] });
    await s.state().setFileMetadataField('a', 'sheet_title', ' level 1 ');
    expect(s.file('a')).toMatchObject({
      metadata: { sheet_number: 'a-1', sheet_title: ' level 1 ' },
      effective: { sheet_title: 'LEVEL 1' },
      auto_fields: ['sheet_number'],
      auto_accepted: false,
    });
    expect(sent()).toEqual([['d-a', { sheet_title: ' level 1 ' }, 'corrected']]);
  });

  it.each([[''], [null]])('%j removes the field and sends null', async (value) => {
    await s.state().setFileMetadataField('a', 'sheet_number', value);
    expect(s.file('a')?.metadata).toEqual({ sheet_title: 'plan' });
    expect(sent()).toEqual([['d-a', { sheet_number: null }, 'corrected']]);
  });

  it('sends nothing for other fields, and nothing for a file that is gone', async () => {
    await s.state().setFileMetadataField('a', 'project_name', 'Harbor');
    await s.state().setFileMetadataField('gone', 'sheet_number', 'x');
    expect(sent()).toEqual([]);
  });
});

describe('what each action restarts', () => {
  const rows = [
    { id: 'a', document_id: 'd-a', metadata: { sheet_number: 'A-1' }, rotation: null },
    { id: 'b', document_id: null, metadata: { sheet_number: 'B-1' }, auto_fields: ['sheet_number'] },
  ];
  it.each<[string, (st: FileStoreState) => Promise<unknown>, boolean[]]>([
    ['a field edit', (st) => st.setFileMetadataField('a', 'sheet_title', 'x'), [true, true]],
    ['a pin', (st) => st.toggleFieldPin('a', 'sheet_title'), [true, true]],
    ['a rotation', (st) => st.setFileRotation('a', 90), [false, true]],
    ['an acceptance', (st) => st.confirmFile('b'), [true, true]],
    ['a reorder', (st) => st.reorderFiles(['b', 'a']), [true, true]],
    ['a removal', (st) => st.removeFiles(['a']), [false, false]],
    ['updateFile', (st) => st.updateFile('a', { reported_at: '2026-01-01T00:00:00.000Z' }), [false, false]],
    ['an unchanged rotation', (st) => st.setFileRotation('b', 720), [false, false]],
  ])('%s', async (_name, act, expected) => {
    await start(rows);
    await s.state().setFileRotation('b', 0);
    const restarted = watchRestarts();
    await act(s.state());
    expect(restarted()).toEqual(expected);
  });
});

describe('the other review actions', () => {
  beforeEach(() =>
    start([
      { id: 'a', document_id: 'd-a', metadata: { sheet_number: 'A-1' } },
      { id: 'b', document_id: null, metadata: { sheet_title: 'Plan' }, auto_fields: ['sheet_title'] },
      { id: 'c', document_id: 'd-c' },
    ]),
  );

  it('toggleFieldPin takes a pinned key out and appends an unpinned one at the end', async () => {
    await s.state().toggleFieldPin('a', 'sheet_title');
    await s.state().toggleFieldPin('a', 'sheet_number');
    expect(s.file('a')?.pinned_fields).toEqual(['sheet_title', 'sheet_number']);
    await s.state().toggleFieldPin('a', 'sheet_title');
    expect(s.file('a')?.pinned_fields).toEqual(['sheet_number']);
    await s.state().toggleFieldPin('a', 'sheet_title');
    expect(JSON.parse(String(s.row('a')?.pinned_fields))).toEqual(['sheet_number', 'sheet_title']);
  });

  it('setFileRotation stores the normalised turn and writes nothing when it is unchanged', async () => {
    await s.state().setFileRotation('a', 450);
    expect([s.file('a')?.rotation, s.row('a')?.rotation]).toEqual([90, 90]);
    const writes = s.db.statements.length;
    await s.state().setFileRotation('a', 90);
    expect(s.db.statements.length).toBe(writes);
    await s.state().setFileRotation('c', 0);
    expect(s.row('c')?.rotation).toBe(0);
  });

  it('confirmFile accepts, and sends the stored fields only for a file the service knows', async () => {
    await s.state().confirmFile('b');
    expect(s.file('b')).toMatchObject({ auto_fields: [], auto_accepted: false });
    expect(sent()).toEqual([]);
    await s.state().confirmFile('a');
    expect(sent()).toEqual([['d-a', { sheet_number: 'A-1', sheet_title: null }, 'confirmed']]);
  });

  it('a second confirmFile while the first runs confirms nothing more; one after it does', async () => {
    await Promise.all([s.state().confirmFile('a'), s.state().confirmFile('a')]);
    expect(sent()).toHaveLength(1);
    await s.state().confirmFile('a');
    expect(sent()).toHaveLength(2);
  });

  it('reorderFiles moves the list at once and then numbers the rows from 0', async () => {
    const done = s.state().reorderFiles(['c', 'a', 'b']);
    expect(s.state().files.map((f) => [f.id, f.sort_order])).toEqual([['c', 0], ['a', 1], ['b', 2]]);
    await done;
    expect(s.db.rows('SELECT id, sort_order FROM session_files ORDER BY sort_order')).toEqual([
      { id: 'c', sort_order: 0 },
      { id: 'a', sort_order: 1 },
      { id: 'b', sort_order: 2 },
    ]);
    await expect(s.state().reorderFiles(['a', 'a', 'b'])).rejects.toThrow();
    expect(s.state().files.map((f) => f.id)).toEqual(['c', 'a', 'b']);
  });

  it('removeFiles deletes the rows and keeps the others with their positions', async () => {
    await s.state().removeFiles(['a']);
    expect(s.state().files.map((f) => [f.id, f.sort_order])).toEqual([['b', 1], ['c', 2]]);
    expect(s.db.rows('SELECT id FROM session_files ORDER BY sort_order')).toEqual([{ id: 'b' }, { id: 'c' }]);
    expect(s.state().getRenderedFilename(0, s.file('b')?.effective, 'b.pdf')).toBe('001 Plan.pdf');
  });
});

describe('restoreOriginalName', () => {
  const renamed = { id: 'a', local_path: '/plans/001 A-101.pdf', filename: '001 A-101.pdf', original_filename: 'scan01.pdf', renamed_at: '2026-01-01T00:00:00.000Z' };

  function disk(paths: string[]) {
    const present = new Set(paths);
    s.bridge?.reply('plugin:fs|exists', ({ path }) => present.has(String(path)));
    s.bridge?.reply('plugin:fs|rename', ({ oldPath, newPath }) => {
      if (!present.has(String(oldPath))) throw 'No such file or directory (os error 2)';
      present.delete(String(oldPath));
      present.add(String(newPath));
      return null;
    });
    return present;
  }

  it.each([
    { held: [], restored: 'scan01.pdf' },
    { held: ['/plans/scan01.pdf'], restored: 'scan01 (1).pdf' },
    { held: ['/plans/scan01.pdf', '/plans/scan01 (1).pdf'], restored: 'scan01 (2).pdf' },
  ])('with $held held, the file becomes $restored', async ({ held, restored }) => {
    await start([renamed]);
    const present = disk(['/plans/001 A-101.pdf', ...held]);
    expect(await s.state().restoreOriginalName('a')).toBe(true);
    expect(present.has(`/plans/${restored}`)).toBe(true);
    expect(s.file('a')).toMatchObject({ local_path: `/plans/${restored}`, filename: restored, renamed_at: null, original_filename: 'scan01.pdf' });
    expect(s.row('a')).toMatchObject({ local_path: `/plans/${restored}`, renamed_at: null, original_filename: 'scan01.pdf' });
  });

  it('a change of letter case only goes straight back, even where the system ignores case', async () => {
    await start([{ ...renamed, local_path: '/plans/A101.pdf', filename: 'A101.pdf', original_filename: 'a101.pdf' }]);
    // A case-blind file system answers for the other case too.
    disk(['/plans/A101.pdf', '/plans/a101.pdf']);
    expect(await s.state().restoreOriginalName('a')).toBe(true);
    expect(s.file('a')?.local_path).toBe('/plans/a101.pdf');
  });

  it.each([
    { name: 'in a plain browser', row: renamed, inShell: false },
    { name: 'a file never renamed', row: { ...renamed, original_filename: null }, inShell: true },
    { name: 'a file already at its first name', row: { ...renamed, local_path: '/plans/scan01.pdf' }, inShell: true },
    { name: 'a first name that leads out of the folder', row: { ...renamed, original_filename: '../scan01.pdf' }, inShell: true },
  ])('$name: false, nothing touched', async ({ row, inShell }) => {
    await start([row], inShell);
    if (inShell) disk(['/plans/001 A-101.pdf']);
    expect(await s.state().restoreOriginalName('a')).toBe(false);
    expect(s.bridge?.calls.filter((c) => c.cmd === 'plugin:fs|rename') ?? []).toEqual([]);
  });

  it('a failed rename rejects and writes nothing', async () => {
    await start([renamed]);
    disk([]);
    await expect(s.state().restoreOriginalName('a')).rejects.toBe('No such file or directory (os error 2)');
    expect(s.row('a')?.local_path).toBe('/plans/001 A-101.pdf');
  });
});
