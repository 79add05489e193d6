import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ExportResult } from '../output/exportToFolder';
import type { RenameResult } from '../output/renameSourceFiles';
import type { UsageEvent } from '../service/api';
import type { SessionFile } from '../store/sessionFiles';
import type { FileStoreState } from './fileStoreState';
import { openTestSession, type TestSession } from './testSession';

vi.mock('../store/hostDatabase', () => ({ openHostDatabase: async () => globalThis.__pipelineDatabase }));
vi.mock('../store/browserDatabase', () => ({ openBrowserDatabase: async () => globalThis.__pipelineDatabase }));

// The file-system work is the output code's; here only what is run, when, and what is recorded.
const output = vi.hoisted(() => ({ rename: vi.fn(), export: vi.fn() }));
vi.mock('../output/renameSourceFiles', () => ({
  RENAME_NOT_IN_BROWSER: 'not in the browser',
  renameSourceFiles: (...args: unknown[]) => output.rename(...args),
  shellRenameOps: async () => ({ rename: async () => {}, exists: async () => false }),
}));
vi.mock('../output/exportToFolder', () => ({
  exportToFolder: (...args: unknown[]) => output.export(...args),
  defaultExportFileOps: async () => ({}),
}));

type Row = Partial<SessionFile> & { id: string };
type OnRename = (r: RenameResult) => Promise<void>;
type OnExport = (r: ExportResult, last: boolean) => Promise<void>;

let s: TestSession;

/** A reviewed file on disk whose name is not yet its rendered one. */
const ready = (id: string, fields: Partial<SessionFile> = {}): Row => ({
  id,
  document_id: `d-${id}`,
  local_path: `/plans/${id}.pdf`,
  filename: `${id}.pdf`,
  extraction_method: 'ocr',
  metadata: { sheet_number: id.toUpperCase() },
  ...fields,
});

const AUTOMATION_ON = { auto_rename: '1', auto_export: '1', output_directory: '/out' };

async function start(rows: Row[], settings: Record<string, string> = AUTOMATION_ON, inShell = true) {
  s = await openTestSession({ inShell });
  await s.seed(rows, settings);
  await s.state().initialize();
}

const renameRuns = () => output.rename.mock.calls.length;
const exportRuns = () => output.export.mock.calls.length;
const renamedIds = (run = 0) => (output.rename.mock.calls[run][0] as SessionFile[]).map((f) => f.id);
const exportIds = (run = 0) => [...(output.export.mock.calls[run][6] as Set<string>)];

async function sentEvents(): Promise<UsageEvent[]> {
  await s.events.flushEvents();
  return s.service.postEvents.mock.calls.flatMap(([batch]) => batch);
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

beforeEach(() => {
  vi.useFakeTimers();
  output.rename.mockReset().mockResolvedValue([]);
  output.export.mockReset().mockResolvedValue([]);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('what restarts the automation', () => {
  it.each<[string, (st: FileStoreState) => unknown, number, number]>([
    ['a field edit', (st) => st.setFileMetadataField('a', 'sheet_title', 'Plan'), 1, 1],
    ['a pin', (st) => st.toggleFieldPin('a', 'sheet_title'), 1, 1],
    ['an acceptance', (st) => st.confirmFile('a'), 1, 1],
    ['a reorder', (st) => st.reorderFiles(['b', 'a']), 1, 1],
    ['the template', (st) => st.setFilenameTemplate('{sheet_number}'), 1, 1],
    ['the prefix width', (st) => st.setPrefixWidth(4), 1, 1],
    ['the prefix start', (st) => st.setPrefixStart(5), 1, 1],
    ['applied draft rules', (st) => (st.setDraftRules({ ...st.dataRules, enabled: true }), st.applyDraftRules()), 1, 1],
    ['a rotation', (st) => st.setFileRotation('a', 90), 0, 1],
    ['the output folder', (st) => st.setOutputDirectory('/elsewhere'), 0, 1],
    ['adding a file', (st) => st.addFileEntries([{ name: 'c.pdf', localPath: '/plans/c.pdf' }]), 0, 0],
    ['removing a file', (st) => st.removeFiles(['b']), 0, 0],
    ['updateFile', (st) => st.updateFile('a', { reported_at: '2026-01-01T00:00:00.000Z' }), 0, 0],
    ['a draft being edited', (st) => st.setDraftRules({ ...st.dataRules, enabled: true }), 0, 0],
    ['another setting', (st) => st.setPinLowerRight(false), 0, 0],
  ])('%s: %s rename run(s), %s export run(s)', async (_name, change, renames, exports) => {
    await start([ready('a'), ready('b')]);
    await vi.advanceTimersByTimeAsync(5000); // the start-up export
    output.rename.mockClear();
    output.export.mockClear();
    await change(s.state());
    await vi.advanceTimersByTimeAsync(5000);
    expect([renameRuns(), exportRuns()]).toEqual([renames, exports]);
  });

  it('a burst of edits gives one rename run, 800 ms after the last', async () => {
    await start([ready('a')], { auto_rename: '1' });
    await s.state().setFileMetadataField('a', 'sheet_title', 'P');
    await vi.advanceTimersByTimeAsync(500);
    await s.state().setFileMetadataField('a', 'sheet_title', 'Plan');
    await vi.advanceTimersByTimeAsync(799);
    expect(renameRuns()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(renameRuns()).toBe(1);
  });

  it('start-up exports after 1000 ms and renames nothing until a change', async () => {
    await start([ready('a')]);
    await vi.advanceTimersByTimeAsync(999);
    expect(exportRuns()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(exportRuns()).toBe(1);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(renameRuns()).toBe(0);
  });

  it('switching automation on starts its own run; switching it off cancels a pending one', async () => {
    await start([ready('a')], { output_directory: '/out' });
    await s.state().setAutoRename(true);
    await vi.advanceTimersByTimeAsync(5000);
    expect([renameRuns(), exportRuns()]).toEqual([1, 0]);
    await s.state().setAutoExport(true);
    await s.state().setPrefixWidth(4);
    await s.state().setAutoRename(false);
    await s.state().setAutoExport(false);
    await vi.advanceTimersByTimeAsync(5000);
    expect([renameRuns(), exportRuns()]).toEqual([1, 0]);
  });

  it('an export waits for an output folder, and nothing runs in a plain browser', async () => {
    await start([ready('a')], { auto_export: '1' });
    await vi.advanceTimersByTimeAsync(5000);
    expect(exportRuns()).toBe(0);
    await s.state().setOutputDirectory('/out');
    await vi.advanceTimersByTimeAsync(1000);
    expect(exportRuns()).toBe(1);

    await start([ready('a')], AUTOMATION_ON, false);
    await s.state().setFileMetadataField('a', 'sheet_title', 'Plan');
    await vi.advanceTimersByTimeAsync(5000);
    expect([renameRuns(), exportRuns()]).toEqual([0, 1]);
    expect(await s.state().exportFiles(['a'])).toEqual([]);
  });

  it('a rename refused by a plain browser leaves no file marked as waiting for one', async () => {
    await start([ready('a'), ready('b')], {}, false);
    const busy: boolean[] = [];
    s.store.subscribe((st) => busy.push(st.isRenaming));
    const results = await s.state().renameFiles(['b', 'a']);
    expect(results.map((r) => [r.fileId, r.outcome, r.error])).toEqual([
      ['a', 'failed', 'not in the browser'],
      ['b', 'failed', 'not in the browser'],
    ]);
    expect([s.state().workflowRename, busy.includes(true), output.rename.mock.calls.length]).toEqual([false, false, 0]);
  });
});

describe('a change that meets a busy run', () => {
  it('is taken up when the manual rename ends, not dropped', async () => {
    await start([ready('a')], { auto_rename: '1' });
    const manual = deferred<RenameResult[]>();
    output.rename.mockReturnValueOnce(manual.promise);
    const running = s.state().renameFiles(['a']);
    await s.state().setFileMetadataField('a', 'sheet_title', 'Plan');
    await vi.advanceTimersByTimeAsync(800);
    expect(renameRuns()).toBe(1); // the timer fired while busy and did nothing
    manual.resolve([]);
    await running;
    await vi.advanceTimersByTimeAsync(799);
    expect(renameRuns()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(renameRuns()).toBe(2);
  });

  it('is taken up when a running export ends, and a manual export meanwhile returns at once', async () => {
    await start([ready('a')]);
    const slow = deferred<ExportResult[]>();
    output.export.mockReturnValueOnce(slow.promise);
    await vi.advanceTimersByTimeAsync(1000);
    expect(s.state().isExporting).toBe(true);
    expect(await s.state().exportFiles(['a'])).toEqual([]);
    await s.state().setFileRotation('a', 90);
    await vi.advanceTimersByTimeAsync(1000);
    expect(exportRuns()).toBe(1);
    slow.resolve([]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(exportRuns()).toBe(2);
    expect(s.state().isExporting).toBe(false);
  });
});

describe('automatic rename runs', () => {
  it('rename only reviewed files whose name differs, never files accepted automatically', async () => {
    await start(
      [
        ready('plain'),
        ready('done', { auto_accepted: true }),
        ready('to-review', { auto_fields: ['sheet_number'] }),
        ready('blank', { metadata: {} }),
        ready('at-name', { local_path: '/plans/005 AT-NAME.pdf' }),
        ready('numbered', { local_path: '/plans/006 NUMBERED (2).pdf' }),
        ready('failed', { status: 'failed' }),
      ],
      { auto_rename: '1', filename_template: '{prefix} {sheet_number}' },
    );
    await s.state().setPrefixStart(1);
    await vi.advanceTimersByTimeAsync(800);
    expect(renamedIds()).toEqual(['plain', 'numbered']);
  });

  it('record the new name, the first name once, and the run time; an unchanged name gets the time too', async () => {
    await start([ready('a'), ready('b', { original_filename: 'first.pdf' }), ready('c')], { auto_rename: '1' });
    output.rename.mockImplementation(async (files: SessionFile[], _all, _t, _w, _s, onResult: OnRename) => {
      const results: RenameResult[] = files.map((f) =>
        f.id === 'c'
          ? { fileId: f.id, filename: 'c.pdf', newPath: '/plans/c.pdf', outcome: 'unchanged' }
          : { fileId: f.id, filename: `new-${f.id}.pdf`, newPath: `/plans/new-${f.id}.pdf`, outcome: 'renamed' },
      );
      for (const r of results) await onResult(r);
      return results;
    });
    await s.state().setPrefixWidth(2);
    await vi.advanceTimersByTimeAsync(800);

    const startedAt = s.row('a')?.renamed_at as string;
    expect(startedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(s.row('a')).toMatchObject({ local_path: '/plans/new-a.pdf', filename: 'new-a.pdf', original_filename: 'a.pdf' });
    expect(s.row('b')).toMatchObject({ local_path: '/plans/new-b.pdf', original_filename: 'first.pdf', renamed_at: startedAt });
    expect(s.row('c')).toMatchObject({ local_path: '/plans/c.pdf', original_filename: null, renamed_at: startedAt });
    expect(await sentEvents()).toEqual([expect.objectContaining({ type: 'files_renamed', payload: { count: 2 } })]);
  });

  it('mark each failed file and tell the handler, without a usage event', async () => {
    await start([ready('a'), ready('b')], { auto_rename: '1' });
    const handler = vi.fn();
    s.pipeline.setAutoRenameFailureHandler(handler);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    output.rename.mockResolvedValue([
      { fileId: 'a', filename: 'x.pdf', newPath: null, outcome: 'failed', error: 'Permission denied (os error 13)' },
      { fileId: 'b', filename: 'y.pdf', newPath: null, outcome: 'failed' },
    ]);
    await s.state().setPrefixWidth(2);
    await vi.advanceTimersByTimeAsync(800);
    // The second failure, without a message of its own, is told apart from the first.
    expect(handler).toHaveBeenCalledWith(2, 'Permission denied (os error 13), and 1 other error');
    expect(s.file('a')?.error).toBe('Permission denied (os error 13)');
    expect(await sentEvents()).toEqual([]);
    s.pipeline.setAutoRenameFailureHandler(null);
  });
});

describe('automatic and manual export runs', () => {
  it('export every reviewed file, those accepted automatically included', async () => {
    await start([ready('a'), ready('auto', { auto_accepted: true }), ready('review', { auto_fields: ['sheet_title'] })]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(exportIds()).toEqual(['a', 'auto']);
    expect(output.export.mock.calls[0].slice(1, 5)).toEqual(['/out', '{prefix} {sheet_number} - {sheet_title}', 3, 1]);
    expect((output.export.mock.calls[0][0] as SessionFile[]).map((f) => f.id)).toEqual(['a', 'auto', 'review']);
  });

  it('record each written copy and count only new ones', async () => {
    await start([ready('a'), ready('b'), ready('c'), ready('d')]);
    output.export.mockImplementation(async (_all, _dir, _t, _w, _s, onResult: OnExport) => {
      const results: ExportResult[] = [
        { fileId: 'a', filename: 'a.pdf', exportedPath: '/out/a.pdf', outcome: 'exported', exportedRotation: 90 },
        { fileId: 'b', filename: 'b.pdf', exportedPath: '/out/b.pdf', outcome: 'renamed', exportedRotation: null },
        { fileId: 'c', filename: 'c.pdf', exportedPath: '/out/c.pdf', outcome: 'updated', exportedRotation: 180 },
        { fileId: 'd', filename: 'd.pdf', exportedPath: '/out/d.pdf', outcome: 'unchanged', exportedRotation: null },
      ];
      for (const r of results) if (r.outcome !== 'unchanged') await onResult(r, false);
      return results;
    });
    await vi.advanceTimersByTimeAsync(1000);
    const exported = (id: string) => {
      const row = s.row(id) as Record<string, unknown>;
      return [row.exported_path, row.exported_rotation, typeof row.exported_at];
    };
    expect(['a', 'b', 'c', 'd'].map(exported)).toEqual([
      ['/out/a.pdf', 90, 'string'],
      ['/out/b.pdf', null, 'string'],
      ['/out/c.pdf', 180, 'string'],
      [null, null, 'object'],
    ]);

    await s.state().exportFiles(['a']);
    expect((await sentEvents()).map((e) => [e.type, e.payload])).toEqual([
      ['files_exported', { count: 1, mode: 'auto' }],
      ['files_exported', { count: 1, mode: 'manual' }],
    ]);
  });

  it("show each copy's row as it is stored, and the last one with the run's end in one change", async () => {
    await start([ready('a'), ready('b')], { output_directory: '/out' });
    const copy = (id: string): ExportResult => ({
      fileId: id, filename: `${id}.pdf`, exportedPath: `/out/${id}.pdf`, outcome: 'exported', exportedRotation: 0,
    });
    const seen: Array<[boolean, string | null, string | null]> = [];
    const stop = s.store.subscribe((st) => seen.push([st.isExporting, st.files[0].exported_path, st.files[1].exported_path]));
    output.export.mockImplementation(async (_all, _dir, _t, _w, _s, onResult: OnExport) => {
      await onResult(copy('a'), false);
      expect(s.file('a')?.exported_path).toBe('/out/a.pdf');
      await onResult(copy('b'), true);
      // Stored already, so a quit now loses nothing; shown with the end.
      expect(s.row('b')?.exported_path).toBe('/out/b.pdf');
      expect(s.file('b')?.exported_path).toBeNull();
      return [copy('a'), copy('b')];
    });
    await s.state().exportFiles(['a', 'b']);
    stop();
    const run = seen.slice(seen.findIndex(([busy]) => busy));
    expect(run.filter(([busy]) => !busy)).toEqual([[false, '/out/a.pdf', '/out/b.pdf']]);
    expect(run.at(-1)).toEqual([false, '/out/a.pdf', '/out/b.pdf']);
  });

  it('end cleanly when the last file is taken off the list during its copy', async () => {
    await start([ready('a'), ready('b')], { output_directory: '/out' });
    const removed = deferred<void>();
    output.export.mockImplementation(async (_all, _dir, _t, _w, _s, onResult: OnExport) => {
      const result: ExportResult = {
        fileId: 'b', filename: 'b.pdf', exportedPath: '/out/b.pdf', outcome: 'exported', exportedRotation: 0,
      };
      await removed.promise;
      await onResult(result, true);
      return [result];
    });
    const run = s.state().exportFiles(['a', 'b']);
    await s.state().removeFiles(['b']);
    removed.resolve();
    expect(await run).toHaveLength(1);
    expect(s.state().isExporting).toBe(false);
    expect(s.state().files.map((f) => f.id)).toEqual(['a']);
    expect(s.row('b')).toBeUndefined();
  });

  it('tell the handler and the service of automatic failures, the whole-run failure too', async () => {
    await start([ready('a'), ready('b')]);
    const handler = vi.fn();
    s.pipeline.setAutoExportFailureHandler(handler);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    output.export
      .mockResolvedValueOnce([
        { fileId: 'a', filename: 'a.pdf', exportedPath: null, outcome: 'failed', exportedRotation: null, error: 'Download failed: 502 Bad Gateway' },
        { fileId: 'b', filename: 'b.pdf', exportedPath: null, outcome: 'failed', exportedRotation: null },
      ])
      .mockRejectedValueOnce(new Error('No space left on device (os error 28)'));
    await vi.advanceTimersByTimeAsync(1000);
    expect(handler).toHaveBeenLastCalledWith(2, 'Download failed: 502 Bad Gateway, and 1 other error');
    expect(s.file('a')?.error).toBeUndefined();
    expect((await sentEvents()).map((e) => [e.type, e.payload])).toEqual([
      ['client_error', { where: 'auto_export', count: 2, message: 'Download failed: 502 Bad Gateway' }],
    ]);

    await s.state().setFileRotation('a', 90);
    await vi.advanceTimersByTimeAsync(1000);
    expect(handler).toHaveBeenLastCalledWith(1, 'No space left on device (os error 28)');
    expect(s.state().isExporting).toBe(false);
    s.pipeline.setAutoExportFailureHandler(null);
  });

  it('a manual export takes the files given, reviewed or not, and turns its workflow on', async () => {
    await start([ready('review', { auto_fields: ['sheet_title'] })], { output_directory: '/out' });
    await s.state().exportFiles(['review']);
    expect(exportIds()).toEqual(['review']);
    expect(s.state().workflowExport).toBe(true);
  });
});
