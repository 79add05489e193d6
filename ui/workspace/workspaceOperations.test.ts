import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Credits } from '../foundation/creditsStore';
import type { ExportResult } from '../output/exportToFolder';
import type { RenameResult } from '../output/renameSourceFiles';
import { sessionFile } from '../output/testFiles';
import type { FileEntry, FileStoreState } from '../pipeline';
import type { SessionFile } from '../store/sessionFiles';
import type { ToastMessage } from './flowToasts';
import { createWorkspaceOperations, type HostOps, type UpdaterView } from './workspaceOperations';
import { createWorkspaceState } from './workspaceState';

function entry(id: string, fields: Partial<SessionFile> & { sheet?: string } = {}): FileEntry {
  const file = sessionFile(id, { local_path: `/d/${id}.pdf`, ...fields });
  return { ...file, effective: file.metadata };
}

/** The file store as the flows use it: the list, the folder and recorded actions. */
function fakeStore(files: FileEntry[]) {
  const state = {
    files,
    outputDirectory: null as string | null,
    addFileEntries: vi.fn(async (entries: Array<{ name: string; localPath: string }>) => {
      const added = entries.map((e, i) => entry(`n${i}`, { filename: e.name, local_path: e.localPath, status: 'pending' }));
      state.files = [...state.files, ...added];
      return added;
    }),
    startUpload: vi.fn(async (_id: string, _path: string, _name: string) => {}),
    retryUpload: vi.fn(async (_id: string, _path: string, _name: string) => {}),
    renameFiles: vi.fn(async (_ids: readonly string[]): Promise<RenameResult[]> => []),
    exportFiles: vi.fn(async (_ids: readonly string[]): Promise<ExportResult[]> => []),
    setOutputDirectory: vi.fn(async (dir: string | null) => {
      state.outputDirectory = dir;
    }),
    confirmFile: vi.fn(async (id: string) => {
      state.files = state.files.map((f) => (f.id === id ? { ...f, auto_fields: [] } : f));
    }),
    removeFiles: vi.fn(async (ids: readonly string[]) => {
      state.files = state.files.filter((f) => !ids.includes(f.id));
    }),
    updateFile: vi.fn(async () => {}),
    setFileRotation: vi.fn(async (_id: string, _degrees: number) => {}),
    revertDraftRules: vi.fn(),
  };
  return state;
}

function setup(files: FileEntry[] = [], { inShell = true } = {}) {
  const store = fakeStore(files);
  const view = createWorkspaceState();
  const shown: ToastMessage[] = [];
  const timers: Array<{ ms: number; run: () => void }> = [];
  const frames: Array<() => void> = [];
  const focused: string[] = [];
  const credits: Credits = { balance: null, low: false };
  const updater: UpdaterView = { updateReady: null, checkState: 'idle' };
  const capture = {
    populateFromLine: vi.fn(),
    armField: vi.fn(),
    disarmCapture: vi.fn(),
    restoreFieldFocus: vi.fn(),
    prepareAdvance: vi.fn(),
    flushEdits: vi.fn(async () => {}),
  };
  const host: HostOps = {
    chooseFilesToAdd: vi.fn(async () => []),
    pickOutputFolder: vi.fn(async () => null),
    openWithSystem: vi.fn(async () => {}),
    revealInFileManager: vi.fn(async () => {}),
    openPathExternal: vi.fn(async () => {}),
    canRevealPath: (path) => !!path,
    writeClipboard: vi.fn(async () => {}),
    portalLink: vi.fn(async () => 'https://example.test/usage'),
    isInShell: () => inShell,
  };
  const checkForUpdates = vi.fn(async () => {});
  const ops = createWorkspaceOperations({
    files: { getState: () => store as unknown as FileStoreState },
    credits: { getState: () => credits },
    view,
    notify: (t) => void shown.push(t),
    preview: () => null,
    capture: () => capture,
    host,
    updater: { getState: () => updater, checkForUpdates },
    markReleasesSeen: vi.fn(async () => {}),
    later: (ms, run) => void timers.push({ ms, run }),
    nextFrame: (run) => void frames.push(run),
    focusRow: (id) => void focused.push(id),
  });
  const titles = () => shown.map((t) => t.title);
  const selection = () => view.getState().selection;
  const checked = () => [...selection().checkedIds];
  return { store, view, shown, titles, timers, frames, focused, credits, updater, capture, host, checkForUpdates, ops, selection, checked };
}

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('add flow', () => {
  it.each([
    ['a balance of 0', 0, false],
    ['a negative balance', -3, false],
    ['no known balance', null, true],
    ['a balance of 1', 1, true],
  ])('with %s adds files: %s', async (_, balance, adds) => {
    const t = setup();
    t.credits.balance = balance;
    await t.ops.addFilesFromPaths(['/d/a.pdf']);
    expect(t.store.addFileEntries).toHaveBeenCalledTimes(adds ? 1 : 0);
    expect(t.titles()).toEqual(adds ? [] : ['Out of credits']);
  });

  it('names entries by their decoded base name', async () => {
    const t = setup();
    await t.ops.addFilesFromPaths(['/d/Plan%20A.pdf', 'browser-file://4/Plan%20B.pdf']);
    expect(t.store.addFileEntries).toHaveBeenCalledWith([
      { name: 'Plan%20A.pdf', localPath: '/d/Plan%20A.pdf' },
      { name: 'Plan B.pdf', localPath: 'browser-file://4/Plan%20B.pdf' },
    ]);
  });

  it('uploads fourteen files six at a time, and a failure stops no other', async () => {
    const t = setup();
    const waiting: Array<{ id: string; done: () => void; fail: (e: unknown) => void }> = [];
    let running = 0;
    let most = 0;
    t.store.startUpload.mockImplementation(
      (id: string) =>
        new Promise<void>((resolve, reject) => {
          running++;
          most = Math.max(most, running);
          const end = () => running--;
          waiting.push({ id, done: () => (end(), resolve()), fail: (e) => (end(), reject(e)) });
        }),
    );
    const paths = Array.from({ length: 14 }, (_, i) => `/d/f${i}.pdf`);
    const flow = t.ops.addFilesFromPaths(paths);
    await vi.waitFor(() => expect(waiting).toHaveLength(6));
    waiting.shift()!.fail('network down');
    await vi.waitFor(() => expect(t.store.startUpload).toHaveBeenCalledTimes(7));
    while (waiting.length > 0) {
      waiting.shift()!.done();
      await new Promise((r) => setTimeout(r, 0));
    }
    await flow;
    expect(most).toBe(6);
    expect(t.store.startUpload).toHaveBeenCalledTimes(14);
    expect(t.store.startUpload.mock.calls.map((c) => c[0])).toEqual(paths.map((_, i) => `n${i}`));
    expect(errors).toHaveBeenCalledWith('Upload error for', 'n0', 'network down');
  });

  it('from the dialog: a cancel adds nothing, a failure is logged and not shown', async () => {
    const t = setup();
    await t.ops.addFilesFromDialog();
    expect(t.store.addFileEntries).not.toHaveBeenCalled();
    vi.mocked(t.host.chooseFilesToAdd).mockRejectedValueOnce('dialog broke');
    await t.ops.addFilesFromDialog();
    expect(errors).toHaveBeenCalledWith('File dialog error:', 'dialog broke');
    expect(t.shown).toEqual([]);
  });
});

describe('retry', () => {
  it.each([
    ['a file no longer listed', 'gone', undefined, 'Can’t retry'],
    ['a file without a source path', 'a', undefined, 'Can’t retry'],
    ['a failing upload', 'b', 'Upload 500 Server Error', 'Retry failed'],
  ])('of %s', async (_, id, failure, title) => {
    const t = setup([entry('a', { local_path: null }), entry('b')]);
    if (failure) t.store.retryUpload.mockRejectedValueOnce(failure);
    await t.ops.retryFile(id);
    expect(t.shown).toEqual([
      expect.objectContaining({ title, intent: 'error', body: failure ?? 'Original file is no longer available — re-add it.' }),
    ]);
  });

  it('retries with the current path and name', async () => {
    const t = setup([entry('b', { filename: 'B.pdf' })]);
    await t.ops.retryFile('b');
    expect(t.store.retryUpload).toHaveBeenCalledWith('b', '/d/b.pdf', 'B.pdf');
    expect(t.shown).toEqual([]);
  });
});

describe('rename', () => {
  const named = (id: string, fields: Partial<SessionFile> = {}) => entry(id, { sheet: `S-${id}`, ...fields });
  const result = (fileId: string, outcome: RenameResult['outcome'], error?: string): RenameResult => ({
    fileId,
    filename: `${fileId}.pdf`,
    newPath: null,
    outcome,
    error,
  });

  it.each([
    ['all unchanged', ['unchanged', 'unchanged', 'unchanged'], '0 renamed, 3 unchanged', 'success', undefined],
    ['one renamed', ['renamed'], '1 renamed', 'success', undefined],
    ['mixed with a failure', ['renamed', 'failed', 'unchanged', 'renamed'], '2 renamed, 1 unchanged, 1 failed', 'error', 'disk full'],
  ] as const)('%s', async (_, outcomes, title, intent, body) => {
    const t = setup(['a', 'b', 'c', 'd'].map((id) => named(id)));
    t.ops.toggleAllChecked(['a', 'b', 'c', 'd']);
    t.store.renameFiles.mockResolvedValueOnce(outcomes.map((o, i) => result(`f${i}`, o, o === 'failed' ? 'disk full' : undefined)));
    await t.ops.renameTargets('selection');
    expect(t.shown).toEqual([{ title, intent, ...(body ? { body } : {}) }]);
  });

  it('targets the checked files in list order, else the viewed file, else nothing', async () => {
    const t = setup([named('a'), named('b'), named('c')]);
    await t.ops.renameTargets('selection');
    expect(t.store.renameFiles).not.toHaveBeenCalled();
    expect(t.shown).toEqual([]);
    t.ops.toggleChecked('c', 2, false);
    t.ops.toggleChecked('a', 0, false);
    await t.ops.renameTargets('selection');
    t.ops.viewFile('b');
    await t.ops.renameTargets('selection');
    expect(t.store.renameFiles.mock.calls).toEqual([[['a', 'c']], [['b']]]);
  });

  // Fields from the service or typed by the user; without any, a file would become a bare number.
  const files = [
    named('done'),
    named('review', { auto_fields: ['sheet_number'] }),
    named('typed', { status: 'failed' }),
    named('processing', { status: 'processing' }),
    entry('no-credits', { status: 'failed' }),
    entry('blank', { metadata: { sheet_number: '  ' } }),
    named('pending', { status: 'pending' }),
    named('uploading', { status: 'uploading' }),
    named('nopath', { local_path: null }),
  ];
  const renamable = ['done', 'review', 'typed', 'processing'];

  it('"all" renames only files with fields whose upload is done', async () => {
    const t = setup(files);
    await t.ops.renameTargets('all');
    expect(t.store.renameFiles.mock.calls).toEqual([[renamable]]);
  });

  it('"selection" leaves out the same files, and nothing left means no rename', async () => {
    const t = setup(files);
    t.ops.toggleAllChecked(files.map((f) => f.id));
    await t.ops.renameTargets('selection');
    t.ops.viewFile('pending');
    await t.ops.renameTargets('selection');
    expect(t.store.renameFiles.mock.calls).toEqual([[renamable]]);
    expect(t.shown).toHaveLength(1);
  });

  it('a rename that throws is logged and shown', async () => {
    const t = setup([named('a')]);
    t.ops.viewFile('a');
    t.store.renameFiles.mockRejectedValueOnce(new Error('database is locked'));
    await t.ops.renameTargets('selection');
    expect(t.shown).toEqual([{ title: 'Rename failed', body: 'database is locked', intent: 'error' }]);
    expect(errors).toHaveBeenCalledWith('Rename error:', expect.any(Error));
  });
});

describe('export', () => {
  const result = (fileId: string, outcome: ExportResult['outcome']): ExportResult => ({
    fileId,
    filename: `${fileId}.pdf`,
    exportedPath: null,
    outcome,
    exportedRotation: null,
  });

  it.each([
    ['one file', ['exported'], 'Exported 1 file', 'success'],
    ['written in three ways', ['exported', 'updated', 'renamed', 'unchanged'], 'Exported 3 files', 'success'],
    ['with failures', ['exported', 'failed', 'failed'], 'Exported 1, 2 failed', 'error'],
    ['all unchanged', ['unchanged', 'unchanged'], 'Copies already up to date', 'success'],
    ['nothing at all', [], 'Copies already up to date', 'success'],
  ] as const)('%s', async (_, outcomes, title, intent) => {
    const t = setup([entry('a')]);
    t.store.outputDirectory = '/out';
    t.ops.viewFile('a');
    t.store.exportFiles.mockResolvedValueOnce(outcomes.map((o, i) => result(`f${i}`, o)));
    await t.ops.exportTargets();
    expect(t.shown).toEqual([expect.objectContaining({ title, intent, body: '/out' })]);
    expect(t.shown[0].footer?.label).toBe('Open Folder');
    t.shown[0].footer!.onClick();
    expect(t.host.openWithSystem).toHaveBeenCalledWith('/out');
  });

  it('asks for a folder first; a cancel does nothing else, a choice is kept', async () => {
    const t = setup([entry('a')]);
    t.ops.viewFile('a');
    await t.ops.exportTargets();
    expect(t.host.pickOutputFolder).toHaveBeenCalledTimes(1);
    expect(t.store.setOutputDirectory).not.toHaveBeenCalled();
    expect(t.store.exportFiles).not.toHaveBeenCalled();
    expect(t.shown).toEqual([]);

    vi.mocked(t.host.pickOutputFolder).mockResolvedValueOnce('/chosen');
    t.store.outputDirectory = '';
    await t.ops.exportTargets();
    expect(t.store.setOutputDirectory).toHaveBeenCalledWith('/chosen');
    expect(t.store.exportFiles).toHaveBeenCalledWith(['a']);
    expect(t.shown[0].body).toBe('/chosen');
  });

  it('says so in a browser, where nothing can be written', async () => {
    const t = setup([entry('a')], { inShell: false });
    t.ops.viewFile('a');
    await t.ops.exportTargets();
    expect(t.shown).toEqual([{ title: "Export isn't available in the browser", intent: 'info' }]);
    expect(t.host.pickOutputFolder).not.toHaveBeenCalled();
  });

  it('an export that throws is shown', async () => {
    const t = setup([entry('a')]);
    t.store.outputDirectory = '/out';
    t.ops.viewFile('a');
    t.store.exportFiles.mockRejectedValueOnce('Permission denied (os error 13)');
    await t.ops.exportTargets();
    expect(t.shown).toEqual([{ title: 'Export failed', body: 'Permission denied (os error 13)', intent: 'error' }]);
  });
});

describe('copy, reveal, open, usage page', () => {
  it('copies with a toast; a refused clipboard says nothing', async () => {
    const t = setup();
    await t.ops.copyToClipboard('A101', 'sheet number');
    vi.mocked(t.host.writeClipboard).mockRejectedValueOnce(new Error('denied'));
    await t.ops.copyToClipboard('x', 'output name');
    expect(t.shown).toEqual([{ title: 'Copied sheet number', intent: 'success' }]);
  });

  it('reveals the exported copy when it can, else the source', async () => {
    const t = setup();
    await t.ops.revealFile(entry('a', { exported_path: '/out/A.pdf' }));
    await t.ops.revealFile(entry('b', { exported_path: null }));
    expect(vi.mocked(t.host.revealInFileManager).mock.calls).toEqual([['/out/A.pdf'], ['/d/b.pdf']]);
  });

  it.each([
    ['reveal', 'revealInFileManager', 'revealFile', 'Couldn’t reveal file'],
    ['open', 'openPathExternal', 'openSourcePdf', 'Couldn’t open file'],
  ] as const)('a failed %s is shown', async (_, hostOp, op, title) => {
    const t = setup();
    vi.mocked(t.host[hostOp]).mockRejectedValueOnce('No such file or directory (os error 2)');
    await t.ops[op](entry('a'));
    expect(t.shown).toEqual([{ title, body: 'No such file or directory (os error 2)', intent: 'error' }]);
  });

  it.each([
    ['the link fails', () => Promise.reject(new Error('offline'))],
    ['the service gives no address', () => Promise.resolve(null)],
  ])('the usage page says so when %s', async (_, link) => {
    const t = setup();
    vi.mocked(t.host.portalLink).mockImplementationOnce(link);
    await t.ops.openUsagePage();
    expect(t.titles()).toEqual(["Couldn't open your usage page"]);
    expect(t.host.openWithSystem).not.toHaveBeenCalled();
  });

  it('opens the usage page address', async () => {
    const t = setup();
    await t.ops.openUsagePage();
    expect(t.host.openWithSystem).toHaveBeenCalledWith('https://example.test/usage');
    expect(t.shown).toEqual([]);
  });
});

describe('manual update check', () => {
  it('does not check again when an update is staged', async () => {
    const t = setup();
    t.updater.updateReady = '0.7.0';
    await t.ops.checkUpdatesNow();
    expect(t.checkForUpdates).not.toHaveBeenCalled();
    expect(t.shown).toEqual([expect.objectContaining({ title: 'Update already downloaded', intent: 'info' })]);
  });

  it.each([
    ['stages a version', { updateReady: '0.7.0', checkState: 'idle' }, 'Version 0.7.0 downloaded', 'success'],
    ['fails', { updateReady: null, checkState: 'error' }, "Couldn't check for updates", 'error'],
    ['finds nothing', { updateReady: null, checkState: 'uptodate' }, 'Lunvar is up to date', 'success'],
  ])('reads the outcome after the check when it %s', async (_, after, title, intent) => {
    const t = setup();
    t.checkForUpdates.mockImplementationOnce(async () => void Object.assign(t.updater, after));
    await t.ops.checkUpdatesNow();
    expect(t.shown).toEqual([expect.objectContaining({ title, intent })]);
  });
});

describe('review loop', () => {
  const review = { auto_fields: ['sheet_number'] };

  it('a second accept of the file while its first runs does nothing', async () => {
    const t = setup([entry('a', review), entry('b'), entry('c', review), entry('d', review)]);
    t.ops.viewFile('a');
    await Promise.all([t.ops.acceptAndNext(), t.ops.acceptAndNext()]);
    expect(t.store.confirmFile.mock.calls).toEqual([['a']]);
    expect(t.selection().selectedFileId).toBe('c');
  });

  it.each([
    ['to the next file to review', ['a', 'b', 'c', 'd'], 'b', 'd'],
    ['round to an earlier one', ['a', 'b', 'c', 'd'], 'd', 'b'],
  ])('accepting moves %s', async (_, __, from, to) => {
    const t = setup([entry('a'), entry('b', review), entry('c'), entry('d', review)]);
    t.ops.viewFile(from);
    await t.ops.acceptAndNext();
    expect(t.store.confirmFile).toHaveBeenCalledWith(from);
    expect(t.selection().selectedFileId).toBe(to);
  });

  it('keeps the accepted file in view when nothing else needs review', async () => {
    const t = setup([entry('a'), entry('b', review)]);
    t.ops.viewFile('b');
    await t.ops.acceptAndNext();
    expect(t.selection().selectedFileId).toBe('b');
  });

  it('re-arms the sheet number 60 ms after a move while capture was armed', async () => {
    const t = setup([entry('a', review), entry('b', review), entry('c')]);
    t.ops.viewFile('a');
    t.ops.onArmedChange('sheet_title');
    t.ops.moveReview('next');
    expect(t.capture.prepareAdvance).toHaveBeenCalledTimes(1);
    expect(t.selection().selectedFileId).toBe('b');
    expect(t.timers.map((x) => x.ms)).toEqual([60]);
    t.timers[0].run();
    expect(t.capture.armField).toHaveBeenCalledWith('sheet_number', 'b');
    t.frames.forEach((run) => run());
    expect(t.capture.restoreFieldFocus).toHaveBeenCalledTimes(1);

    await t.ops.acceptAndNext();
    expect(t.selection().selectedFileId).toBe('a');
    expect(t.timers).toHaveLength(2);
  });

  it('a second move before the re-arm takes capture along and arms only the file stayed on', () => {
    const t = setup([entry('a', review), entry('b', review), entry('c', review)]);
    t.ops.viewFile('a');
    t.ops.onArmedChange('sheet_number');
    t.ops.moveReview('next');
    // The panel leaves capture as the file changes.
    t.ops.onArmedChange(null);
    t.ops.moveReview('next');
    expect(t.selection().selectedFileId).toBe('c');
    t.timers.forEach((x) => x.run());
    expect(t.capture.armField.mock.calls).toEqual([['sheet_number', 'c']]);
  });

  it('stores a turn for the file it was made for, whichever file is viewed by now', async () => {
    const t = setup([entry('a'), entry('b')]);
    t.ops.viewFile('b');
    await t.ops.onRotationChange(90, 'a');
    expect(t.store.setFileRotation).toHaveBeenCalledWith('a', 90);
  });

  it('moves only within the list', () => {
    const t = setup([entry('a'), entry('b')]);
    t.ops.moveReview('prev');
    expect(t.selection().selectedFileId).toBeNull();
    t.ops.moveReview('next');
    expect(t.selection().selectedFileId).toBe('a');
    t.ops.advanceTo('next');
    t.ops.advanceTo('next');
    expect(t.selection().selectedFileId).toBe('b');
    expect(t.capture.prepareAdvance).toHaveBeenCalledTimes(1);
    expect(t.timers).toEqual([]);
  });

  it('a move from checked files views the file and clears the checks', () => {
    const t = setup([entry('a'), entry('b'), entry('c')]);
    t.ops.toggleChecked('b', 1, false);
    t.ops.toggleChecked('c', 2, false);
    t.ops.moveReview('next');
    expect(t.selection().selectedFileId).toBe('a');
    expect(t.checked()).toEqual([]);
  });

  it('clearing all fields also ends an automatic acceptance', async () => {
    const t = setup([entry('a', { auto_accepted: true })]);
    await t.ops.clearAllFields();
    expect(t.store.updateFile).not.toHaveBeenCalled();
    t.ops.viewFile('a');
    await t.ops.clearAllFields();
    expect(t.store.updateFile).toHaveBeenCalledWith('a', { metadata: {}, auto_fields: [], auto_accepted: false });
  });
});

describe('removing and the row menu', () => {
  it('removing the targets clears checks and the viewed file', async () => {
    const t = setup([entry('a'), entry('b'), entry('c')]);
    t.ops.toggleChecked('a', 0, false);
    t.ops.toggleChecked('c', 2, true);
    await t.ops.removeTargets();
    expect(t.store.removeFiles).toHaveBeenCalledWith(['a', 'b', 'c']);
    expect(t.selection()).toMatchObject({ selectedFileId: null, anchor: null });
    expect(t.checked()).toEqual([]);
  });

  it('removing the viewed file from its menu clears the preview', async () => {
    const t = setup([entry('a'), entry('b')]);
    t.ops.openRowMenu(t.store.files[1], 10, 20);
    expect(t.selection().selectedFileId).toBe('b');
    await t.ops.removeFromList(t.ops.rowMenuTargets(t.store.files[1]));
    expect(t.selection().selectedFileId).toBeNull();
  });

  it('a row menu over an unchecked row views it; over a checked row it keeps the checks', () => {
    const t = setup([entry('a'), entry('b'), entry('c')]);
    t.ops.toggleChecked('a', 0, false);
    t.ops.toggleChecked('b', 1, false);
    t.ops.openRowMenu(t.store.files[0], 1, 2);
    expect(t.checked()).toEqual(['a', 'b']);
    expect(t.ops.rowMenuTargets(t.store.files[0])).toEqual(['a', 'b']);
    t.ops.openRowMenu(t.store.files[2], 1, 2);
    expect(t.checked()).toEqual([]);
    expect(t.selection().selectedFileId).toBe('c');
    expect(t.view.getState().rowMenu).toMatchObject({ x: 1, y: 2, file: { id: 'c' } });
  });

  it('closing the menu gives its row the focus a frame later', () => {
    const t = setup([entry('a'), entry('b')]);
    t.ops.openRowMenu(t.store.files[0], 1, 2);
    t.ops.closeRowMenu();
    expect(t.view.getState().rowMenu).toBeNull();
    expect(t.focused).toEqual([]);
    t.frames.shift()!();
    expect(t.focused).toEqual(['a']);
  });

  it('a second right-click: the first menu neither takes the focus back nor closes the second', () => {
    const t = setup([entry('a'), entry('b'), entry('c')]);
    t.ops.openRowMenu(t.store.files[2], 1, 2);
    const first = t.view.getState().rowMenu!;
    // The right-click outside closes the first menu, then opens the second.
    t.ops.closeRowMenu(first);
    t.ops.openRowMenu(t.store.files[0], 3, 4);
    const second = t.view.getState().rowMenu!;
    t.ops.closeRowMenu(first);
    t.frames.splice(0).forEach((run) => run());
    expect(t.focused).toEqual([]);
    expect(t.view.getState().rowMenu).toBe(second);
    expect(second.targets).toEqual(['a']);
  });

  it('a menu keeps the files it opened on while the selection changes under it', async () => {
    const t = setup(['a', 'b', 'c'].map((id) => entry(id, { sheet: id })));
    t.ops.toggleChecked('a', 0, false);
    t.ops.toggleChecked('b', 1, false);
    t.ops.openRowMenu(t.store.files[1], 1, 2);
    t.ops.viewFile('c');
    const menu = t.view.getState().rowMenu!;
    expect(menu.targets).toEqual(['a', 'b']);
    await t.ops.renameFiles(menu.targets);
    t.store.outputDirectory = '/out';
    await t.ops.exportFiles(() => menu.targets);
    expect([t.store.renameFiles.mock.calls, t.store.exportFiles.mock.calls]).toEqual([[[['a', 'b']]], [[['a', 'b']]]]);
  });

  it('retrying many files from the menu runs six at a time', async () => {
    const ids = Array.from({ length: 9 }, (_, i) => `f${i}`);
    const t = setup(ids.map((id) => entry(id, { status: 'failed', local_path: `/d/${id}.pdf` })));
    const waiting: Array<() => void> = [];
    t.store.retryUpload.mockImplementation(() => new Promise<void>((resolve) => waiting.push(resolve)));
    const done = t.ops.retryFiles(ids);
    await Promise.resolve();
    expect(waiting).toHaveLength(6);
    waiting.shift()!();
    await new Promise((r) => setTimeout(r, 0));
    expect(t.store.retryUpload).toHaveBeenCalledTimes(7);
    while (waiting.length) {
      waiting.shift()!();
      await new Promise((r) => setTimeout(r, 0));
    }
    await done;
    expect(t.store.retryUpload).toHaveBeenCalledTimes(9);
  });
});

describe('rules rail', () => {
  it('raises the top area while open and gives the old height back', () => {
    const t = setup();
    t.ops.openRulesRail();
    expect(t.view.getState()).toMatchObject({ rulesRailOpen: true, topHeight: 360 });
    t.ops.closeRulesRail();
    expect(t.view.getState()).toMatchObject({ rulesRailOpen: false, topHeight: 260 });
    expect(t.store.revertDraftRules).toHaveBeenCalledTimes(1);
  });

  it('a divider drag in between keeps its height when the rail closes', () => {
    const t = setup();
    t.ops.openRulesRail();
    t.ops.setDraggedHeight(420);
    t.ops.closeRulesRail();
    expect(t.view.getState()).toMatchObject({ rulesRailOpen: false, topHeight: 420 });
  });

  it('grows for the rail up to L, and never shrinks', () => {
    const t = setup();
    t.ops.openRulesRail();
    t.ops.growTopArea(80, 500);
    expect(t.view.getState().topHeight).toBe(440);
    t.ops.growTopArea(80, 500);
    expect(t.view.getState().topHeight).toBe(500);
    t.ops.growTopArea(80, 300);
    expect(t.view.getState().topHeight).toBe(500);
  });
});
