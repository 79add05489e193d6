// What a screen makes everyday events: actions that overlap each other and the poll loop.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SessionFile } from '../store/sessionFiles';
import type { FileEntry } from './fileStoreState';
import { documentAnswer, openTestSession, statusAnswer, type TestSession } from './testSession';

vi.mock('../store/hostDatabase', () => ({ openHostDatabase: async () => globalThis.__pipelineDatabase }));

let s: TestSession;

async function start(rows: Array<Partial<SessionFile> & { id: string }>, settings: Record<string, string> = {}) {
  s = await openTestSession();
  await s.seed(rows, settings);
  await s.state().initialize();
}

/** A promise and the function that settles it, for holding a step open. */
function gate<T = void>() {
  let open!: (value: T) => void;
  const promise = new Promise<T>((resolve) => (open = resolve));
  return { promise, open };
}

const storedOrder = () => s.db.rows('SELECT id, sort_order FROM session_files ORDER BY sort_order, id');
const ids = (files: readonly FileEntry[]) => files.map((f) => f.id);

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('changes of one file made at the same time', () => {
  const reviewed = { id: 'a', document_id: 'd-a', metadata: { sheet_number: 'a-1', sheet_title: 'plan' } };

  it.each([
    {
      name: 'pins of two different fields keep both',
      act: () => [s.state().toggleFieldPin('a', 'sheet_number'), s.state().toggleFieldPin('a', 'sheet_title')],
      expected: { pinned_fields: ['sheet_number', 'sheet_title'] },
    },
    {
      name: 'one pin toggled twice ends where it started',
      act: () => [s.state().toggleFieldPin('a', 'sheet_title'), s.state().toggleFieldPin('a', 'sheet_title')],
      expected: { pinned_fields: [] },
    },
    {
      name: 'an acceptance and a field edit leave nothing to review',
      act: () => [s.state().confirmFile('a'), s.state().setFileMetadataField('a', 'sheet_title', 'Plan')],
      expected: { auto_fields: [], metadata: { sheet_number: 'a-1', sheet_title: 'Plan' } },
    },
    {
      name: 'a field edit and an acceptance leave nothing to review',
      act: () => [s.state().setFileMetadataField('a', 'sheet_title', 'Plan'), s.state().confirmFile('a')],
      expected: { auto_fields: [], metadata: { sheet_number: 'a-1', sheet_title: 'Plan' } },
    },
    {
      name: 'a rotation and a field edit keep both',
      act: () => [s.state().setFileRotation('a', 90), s.state().setFileMetadataField('a', 'sheet_number', 'A-1')],
      expected: { rotation: 90, metadata: { sheet_number: 'A-1', sheet_title: 'plan' } },
    },
  ])('$name', async ({ act, expected }) => {
    await start([{ ...reviewed, auto_fields: ['sheet_number', 'sheet_title'] }]);
    await Promise.all(act());
    expect(s.file('a')).toMatchObject(expected);
    const restarted = await s.restart();
    await restarted.state().initialize();
    expect(restarted.file('a')).toMatchObject(expected);
  });

  it('sends the stored fields as confirmed, not the ones the data rules show', async () => {
    await start([{ ...reviewed, auto_fields: ['sheet_number'] }]);
    s.state().setDraftRules({ enabled: true, sheetNumber: { case: 'upper', separator: 'as-is' }, sheetTitle: { case: 'upper' }, replacements: [] });
    expect(s.file('a')?.effective).toEqual({ sheet_number: 'A-1', sheet_title: 'PLAN' });
    await s.state().confirmFile('a');
    expect(s.service.submitMetadata.mock.calls).toEqual([['d-a', { sheet_number: 'a-1', sheet_title: 'plan' }, 'confirmed']]);
  });
});

describe('changes of the whole list made at the same time', () => {
  it('two overlapping additions keep memory and database in one order, also after a restart', async () => {
    await start([]);
    const [first, second] = await Promise.all([
      s.state().addFileEntries([{ name: 'a1.pdf', localPath: '/p/a1.pdf' }, { name: 'a2.pdf', localPath: '/p/a2.pdf' }]),
      s.state().addFileEntries([{ name: 'b1.pdf', localPath: '/p/b1.pdf' }, { name: 'b2.pdf', localPath: '/p/b2.pdf' }]),
    ]);
    const shown = ids(s.state().files);
    expect(shown).toEqual([...ids(first), ...ids(second)]);
    expect(storedOrder().map((r) => r.id)).toEqual(shown);
    expect(storedOrder().map((r) => r.sort_order)).toEqual([0, 1, 2, 3]);
    const restarted = await s.restart();
    await restarted.state().initialize();
    expect(ids(restarted.state().files)).toEqual(shown);
  });

  it('a file the database refuses keeps none of the others out, and they stay in order', async () => {
    await start([]);
    s.db.exec("CREATE TRIGGER refuse BEFORE INSERT ON session_files WHEN NEW.filename = 'bad.pdf' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const names = ['a.pdf', 'bad.pdf', 'c.pdf', 'd.pdf'];
    const added = await s.state().addFileEntries(names.map((name) => ({ name, localPath: `/p/${name}` })));
    expect(added.map((f) => f.filename)).toEqual(['a.pdf', 'c.pdf', 'd.pdf']);
    expect(ids(s.state().files)).toEqual(ids(added));
    expect(storedOrder().map((r) => r.id)).toEqual(ids(added));
  });

  it('two overlapping reorders leave memory and database in the later order, without a tie', async () => {
    await start(['a', 'b', 'c', 'd'].map((id) => ({ id })));
    await Promise.all([s.state().reorderFiles(['d', 'c', 'b', 'a']), s.state().reorderFiles(['b', 'a', 'd', 'c'])]);
    expect(ids(s.state().files)).toEqual(['b', 'a', 'd', 'c']);
    expect(storedOrder()).toEqual(['b', 'a', 'd', 'c'].map((id, sort_order) => ({ id, sort_order })));
    expect(s.state().files.map((f) => f.sort_order)).toEqual([0, 1, 2, 3]);
  });

  it('a reorder while files are being added and removed ends with one order everywhere', async () => {
    await start(['a', 'b', 'c'].map((id) => ({ id })));
    const adding = s.state().addFileEntries([{ name: 'n.pdf', localPath: '/p/n.pdf' }]);
    const removing = s.state().removeFiles(['b']);
    const reordering = s.state().reorderFiles(['c', 'b', 'a']);
    expect(ids(s.state().files)).toEqual(['c', 'b', 'a']);
    await Promise.all([adding, removing, reordering]);
    const shown = ids(s.state().files);
    expect(shown).toEqual(['c', 'a', expect.any(String)]);
    expect(storedOrder().map((r) => r.id)).toEqual(shown);
    const restarted = await s.restart();
    await restarted.state().initialize();
    expect(ids(restarted.state().files)).toEqual(shown);
  });

  it('a reorder that cannot be stored rejects, shows the new order and stores none of it', async () => {
    await start(['a', 'b', 'c'].map((id) => ({ id })));
    s.db.exec(`CREATE TRIGGER refuse BEFORE UPDATE OF sort_order ON session_files WHEN OLD.id = 'a'
               BEGIN SELECT RAISE(ABORT, 'disk full'); END`);
    await expect(s.state().reorderFiles(['c', 'b', 'a'])).rejects.toThrow('disk full');
    expect(ids(s.state().files)).toEqual(['c', 'b', 'a']);
    expect(storedOrder().map((r) => r.id)).toEqual(['a', 'b', 'c']);
  });
});

describe('status answers', () => {
  const processing = (id: string, extra: Partial<SessionFile> = {}) => ({
    id,
    status: 'processing' as const,
    document_id: `d-${id}`,
    extraction_method: null,
    ...extra,
  });
  const completed = (documentId: string) =>
    statusAnswer(documentId, { status: 'completed', extractionMethod: 'ocr', sheetNumber: 'A-101', sheetTitle: 'PLAN' });

  it('an answer about the document a retried file no longer has does not fail it', async () => {
    vi.useFakeTimers();
    await start([processing('a')]);
    const upload = gate<null>();
    const sending = gate();
    s.bridge?.reply('upload_file', () => {
      sending.open();
      return upload.promise;
    });
    // The service never got the bytes of the document the retry gives up.
    s.service.getDocument.mockResolvedValue(documentAnswer('d-a', { status: 'uploading' }));
    let retry: Promise<void> | undefined;
    s.service.getDocumentStatuses.mockImplementationOnce(async () => {
      retry = s.state().retryUpload('a', '/p/a.pdf', 'a.pdf');
      await sending.promise;
      return [statusAnswer('d-a', { status: 'failed', error: 'Unreadable PDF' })];
    });
    await vi.advanceTimersByTimeAsync(1500);
    await sending.promise;
    // The next poll starts only once the answer above has been applied.
    await vi.advanceTimersByTimeAsync(1500);
    expect(s.service.getDocumentStatuses).toHaveBeenCalledTimes(2);
    expect(s.file('a')).toMatchObject({ status: 'uploading' });
    expect(s.file('a')).not.toHaveProperty('error');
    upload.open(null);
    await retry;
    expect(s.file('a')?.status).toBe('processing');
  });

  it('a final status and its fields become visible in one state change', async () => {
    vi.useFakeTimers();
    await start([processing('a')], { auto_export: '1', output_directory: '/out' });
    s.service.getDocumentStatuses.mockResolvedValue([completed('d-a')]);
    const seen: Array<{ status: string; metadata: object }> = [];
    s.store.subscribe((st) => {
      const f = st.files[0];
      if (f.status === 'completed') seen.push({ status: f.status, metadata: f.metadata });
    });
    await vi.advanceTimersByTimeAsync(1500);
    expect(seen.length).toBeGreaterThan(0);
    expect(seen.every((st) => Object.keys(st.metadata).length > 0)).toBe(true);
  });

  it('a final answer that fails part-way leaves the rest for the next poll', async () => {
    vi.useFakeTimers();
    await start([processing('a'), processing('b')]);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const execute = s.db.handle.execute;
    let failOnce = true;
    vi.spyOn(s.db.handle, 'execute').mockImplementation((query, values) => {
      if (failOnce && query.startsWith('UPDATE session_files') && values?.at(-1) === 'a') {
        failOnce = false;
        return Promise.reject(new Error('database is locked'));
      }
      return execute(query, values);
    });
    s.service.getDocumentStatuses.mockImplementation(async (asked) => asked.map(completed));
    await vi.advanceTimersByTimeAsync(1500);
    expect(errors).toHaveBeenCalledWith('[poll] batch status error:', expect.objectContaining({ message: 'database is locked' }));
    expect([s.file('a')?.status, s.file('b')?.status]).toEqual(['processing', 'processing']);
    await vi.advanceTimersByTimeAsync(1500);
    expect([s.row('a')?.status, s.row('b')?.status]).toEqual(['completed', 'completed']);
    expect(s.file('a')?.metadata).toEqual({ sheet_number: 'A-101', sheet_title: 'PLAN' });
  });

  it('a final answer for a file removed while it was asked for changes nothing', async () => {
    vi.useFakeTimers();
    await start([processing('a')]);
    s.service.getDocumentStatuses.mockImplementationOnce(async () => {
      await s.state().removeFiles(['a']);
      return [completed('d-a')];
    });
    await vi.advanceTimersByTimeAsync(1500 * 3);
    expect(s.state().files).toEqual([]);
    expect(s.row('a')).toBeUndefined();
    expect(s.service.getDocument).not.toHaveBeenCalled();
    expect(s.service.getDocumentStatuses).toHaveBeenCalledTimes(1);
  });

  it('an unchanged poll tells no subscriber of a change', async () => {
    vi.useFakeTimers();
    await start([processing('a'), processing('b', { status: 'completed', pages: 2 })]);
    s.service.getDocumentStatuses.mockResolvedValue([
      statusAnswer('d-a', { processingStage: 'reading' }),
      statusAnswer('d-b', { status: 'completed', pages: 2, processingStage: 'extracting' }),
    ]);
    await vi.advanceTimersByTimeAsync(1500);
    const before = s.state();
    const listener = vi.fn();
    s.store.subscribe(listener);
    await vi.advanceTimersByTimeAsync(1500);
    expect(s.service.getDocumentStatuses).toHaveBeenCalledTimes(2);
    expect(listener).not.toHaveBeenCalled();
    expect(s.state()).toBe(before);
  });
});

describe('deadlines', () => {
  it('a long upload that overlaps another file being confirmed is polled once it is confirmed', async () => {
    vi.useFakeTimers();
    await start([]);
    const [slow, quick] = await s.state().addFileEntries([
      { name: 'slow.pdf', localPath: '/p/slow.pdf' },
      { name: 'quick.pdf', localPath: '/p/quick.pdf' },
    ]);
    const slowBytes = gate<null>();
    s.bridge?.reply('upload_file', (args) => (args.path === '/p/slow.pdf' ? slowBytes.promise : null));
    const slowUpload = s.state().startUpload(slow.id, '/p/slow.pdf', 'slow.pdf');
    await s.state().startUpload(quick.id, '/p/quick.pdf', 'quick.pdf');
    s.service.getDocumentStatuses.mockImplementation(async (asked) => asked.map((id) => statusAnswer(id, { processingStage: 'reading' })));

    await vi.advanceTimersByTimeAsync(7 * 60_000);
    slowBytes.open(null);
    await slowUpload;
    const calls = s.service.getDocumentStatuses.mock.calls.length;
    await vi.advanceTimersByTimeAsync(1500 * 2);
    const later = s.service.getDocumentStatuses.mock.calls.slice(calls).map(([asked]) => asked);
    expect(later).toEqual([[s.file(slow.id)?.document_id], [s.file(slow.id)?.document_id]]);
  });

  it('a retried file gets six fresh minutes', async () => {
    vi.useFakeTimers();
    await start([{ id: 'a', status: 'processing', document_id: 'd-old', extraction_method: null }]);
    await vi.advanceTimersByTimeAsync(6 * 60_000 + 3000);
    s.service.getDocumentStatuses.mockClear();
    await s.state().retryUpload('a', '/p/a.pdf', 'a.pdf');
    await vi.advanceTimersByTimeAsync(1500);
    expect(s.service.getDocumentStatuses.mock.calls).toEqual([[[s.file('a')?.document_id]]]);
  });
});

describe('start-up and shut-down', () => {
  it('a stored status the store does not know loads as failed with a message, and is not polled', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await start([{ id: 'a', status: 'ocr_done' as SessionFile['status'], document_id: 'd-a', extraction_method: null }]);
    expect(s.file('a')).toMatchObject({ status: 'failed', error: 'Unknown stored status "ocr_done"' });
    await vi.advanceTimersByTimeAsync(3000);
    expect(s.service.getDocumentStatuses).not.toHaveBeenCalled();
  });

  it('dispose stops the poll loop', async () => {
    vi.useFakeTimers();
    await start([{ id: 'a', status: 'processing', document_id: 'd-a', extraction_method: null }]);
    await vi.advanceTimersByTimeAsync(1500);
    expect(s.service.getDocumentStatuses).toHaveBeenCalledTimes(1);
    s.state().dispose();
    await vi.advanceTimersByTimeAsync(1500 * 4);
    expect(s.service.getDocumentStatuses).toHaveBeenCalledTimes(1);
  });
});
