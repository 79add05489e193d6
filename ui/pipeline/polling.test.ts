import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DocumentStatus } from '../service/api';
import { documentAnswer, openTestSession, statusAnswer, type TestSession } from './testSession';

vi.mock('../store/hostDatabase', () => ({ openHostDatabase: async () => globalThis.__pipelineDatabase }));

let s: TestSession;

beforeEach(async () => {
  vi.useFakeTimers();
  s = await openTestSession();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function startWith(ids: string[], settings: Record<string, string> = {}) {
  await s.seed(
    ids.map((id) => ({ id, status: 'processing', document_id: `d-${id}`, extraction_method: null })),
    settings,
  );
  await s.state().initialize();
}

/** Answers each status call from a script of answers per document id; absent ids stay processing. */
function answerWith(script: (documentId: string, call: number) => Partial<DocumentStatus> | null) {
  let call = 0;
  s.service.getDocumentStatuses.mockImplementation(async (ids) => {
    call += 1;
    return ids.flatMap((id) => {
      const fields = script(id, call);
      return fields ? [statusAnswer(id, fields)] : [];
    });
  });
}

const asked = () => s.service.getDocumentStatuses.mock.calls.map(([ids]) => [...ids].sort());

describe('the poll loop', () => {
  it('waits 1500 ms after each poll ends, so a slow answer stretches the period', async () => {
    await startWith(['a']);
    const startedAt: number[] = [];
    const t0 = Date.now();
    s.service.getDocumentStatuses.mockImplementation(async (ids) => {
      startedAt.push(Date.now() - t0);
      if (startedAt.length === 1) await new Promise((resolve) => setTimeout(resolve, 1000));
      return ids.map((id) => statusAnswer(id, { processingStage: 'reading' }));
    });
    await vi.advanceTimersByTimeAsync(5500);
    expect(startedAt).toEqual([1500, 4000, 5500]);
  });

  it('asks once per poll for every file in progress and drops each file as it finishes', async () => {
    await startWith(['a', 'b']);
    answerWith((id, call) => (id === 'd-a' && call === 2 ? { status: 'failed', error: 'Unreadable PDF' } : {}));
    await vi.advanceTimersByTimeAsync(1500 * 4);
    expect(asked()).toEqual([['d-a', 'd-b'], ['d-a', 'd-b'], ['d-b'], ['d-b']]);
    expect(s.file('a')).toMatchObject({ status: 'failed', error: 'Unreadable PDF', processing_stage: null });
    expect(s.row('a')?.status).toBe('failed');

    answerWith((id) => (id === 'd-b' ? { status: 'failed' } : {}));
    await vi.advanceTimersByTimeAsync(1500);
    expect(s.file('b')).toMatchObject({ status: 'failed', error: 'Processing failed' });
  });

  it('keeps asking about a file completed without an extraction method', async () => {
    await startWith(['a']);
    answerWith((_id, call) =>
      call < 3 ? { status: 'completed', pages: 3 } : { status: 'completed', pages: 3, extractionMethod: 'ocr' },
    );
    await vi.advanceTimersByTimeAsync(1500);
    expect(s.row('a')).toMatchObject({ status: 'completed', pages: 3, extraction_method: null });
    await vi.advanceTimersByTimeAsync(1500 * 5);
    expect(asked()).toHaveLength(3);
    expect(s.row('a')?.extraction_method).toBe('ocr');
  });

  it('gives up on a file after six minutes and starts again, for the new file only, on the next upload', async () => {
    await startWith(['slow']);
    answerWith(() => ({ processingStage: 'reading' }));
    await vi.advanceTimersByTimeAsync(360_000 + 3000);
    const polls = asked().length;
    expect(polls).toBeGreaterThanOrEqual(239);
    expect(polls).toBeLessThanOrEqual(240);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(asked()).toHaveLength(polls);
    expect(s.file('slow')?.status).toBe('processing');

    const [fresh] = await s.state().addFileEntries([{ name: 'new.pdf', localPath: '/p/new.pdf' }]);
    await s.state().startUpload(fresh.id, '/p/new.pdf', 'new.pdf');
    await vi.advanceTimersByTimeAsync(1500);
    expect(asked().slice(polls)).toEqual([[s.file(fresh.id)?.document_id]]);
  });

  it('records stages in one change, ignores answers it did not ask for, and survives a failed call', async () => {
    await startWith(['a', 'b']);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    s.service.getDocumentStatuses
      .mockRejectedValueOnce(new TypeError('fetch failed'))
      .mockResolvedValue([
        statusAnswer('d-a', { processingStage: 'reading' }),
        statusAnswer('d-b', { processingStage: 'classifying' }),
        statusAnswer('d-stranger', { status: 'failed' }),
      ]);
    const effectiveBefore = s.file('a')?.effective;
    let changes = 0;
    await vi.advanceTimersByTimeAsync(1500);
    expect(errors).toHaveBeenCalledWith('[poll] batch status error:', expect.any(TypeError));

    const unsubscribe = s.store.subscribe(() => changes++);
    await vi.advanceTimersByTimeAsync(1500);
    unsubscribe();
    expect(changes).toBe(1);
    expect([s.file('a')?.processing_stage, s.file('b')?.processing_stage]).toEqual(['reading', 'classifying']);
    expect(s.file('a')?.effective).toBe(effectiveBefore);
  });
});

describe('a completed extraction', () => {
  const complete = (fields: Partial<DocumentStatus> = {}) =>
    answerWith(() => ({ status: 'completed', pages: 1, extractionMethod: 'ocr', sheetNumber: 'A-101', sheetTitle: 'PLAN', ...fields }));

  it('fills the blank fields and lists only those as filled', async () => {
    await startWith(['a']);
    complete({ extractionConfidence: 0.91 });
    await vi.advanceTimersByTimeAsync(1500);
    expect(s.row('a')).toMatchObject({
      status: 'completed',
      pages: 1,
      extraction_confidence: 0.91,
      extraction_method: 'ocr',
      metadata: '{"sheet_number":"A-101","sheet_title":"PLAN"}',
      auto_fields: '["sheet_number","sheet_title"]',
    });
    expect(s.file('a')).toMatchObject({ processing_stage: null, auto_fields: ['sheet_number', 'sheet_title'] });
  });

  it('with both fields blank fills nothing', async () => {
    await startWith(['a']);
    complete({ sheetNumber: ' ', sheetTitle: null });
    await vi.advanceTimersByTimeAsync(1500);
    expect(s.file('a')).toMatchObject({ metadata: {}, auto_fields: [] });
  });

  it.each([
    { confidence: 0.8, autoExport: '1', accepted: true },
    { confidence: 0.79, autoExport: '1', accepted: false },
    { confidence: null, autoExport: '1', accepted: false },
    { confidence: 0.99, autoExport: '', accepted: false },
  ])('confidence $confidence with automatic export "$autoExport": accepted $accepted', async ({ confidence, autoExport, accepted }) => {
    await startWith(['a'], { auto_accept: '1', auto_export: autoExport });
    complete({ extractionConfidence: confidence });
    await vi.advanceTimersByTimeAsync(1500);
    expect(s.file('a')).toMatchObject({ auto_accepted: accepted, auto_fields: accepted ? [] : ['sheet_number', 'sheet_title'] });
    expect(s.row('a')?.auto_accepted).toBe(accepted ? 1 : 0);
    const confirmed = s.service.submitMetadata.mock.calls.filter(([, , event]) => event === 'confirmed');
    expect(confirmed).toEqual(accepted ? [['d-a', { sheet_number: 'A-101', sheet_title: 'PLAN' }, 'confirmed']] : []);
  });
});

describe('rotation seeding', () => {
  const ocr = (angle: number) => ({ pages: [{ pageNumber: 1, width: 100, height: 100, angle, lines: [] }] });
  const completeAll = () => answerWith(() => ({ status: 'completed', extractionMethod: 'ocr' }));

  it.each([
    [88, 270],
    [-90, 90],
    [45, null],
    [0, null],
  ])('a page angle of %s seeds the rotation %s', async (angle, rotation) => {
    await startWith(['a']);
    s.service.getDocument.mockResolvedValue(documentAnswer('d-a', { ocrData: ocr(angle) }));
    completeAll();
    await vi.advanceTimersByTimeAsync(1500);
    expect([s.file('a')?.rotation, s.row('a')?.rotation]).toEqual([rotation, rotation]);
  });

  it('fetches the OCR once and caches it; a cached result needs no fetch', async () => {
    await startWith(['a']);
    s.service.getDocument.mockResolvedValue(documentAnswer('d-a', { ocrData: ocr(90) }));
    completeAll();
    await vi.advanceTimersByTimeAsync(1500 * 3);
    expect(s.service.getDocument).toHaveBeenCalledTimes(1);
    expect(s.db.rows("SELECT document_id, page_count FROM ocr_cache")).toEqual([{ document_id: 'd-a', page_count: 1 }]);

    const next = await s.restart();
    await next.seed([{ id: 'b', status: 'processing', document_id: 'd-a', extraction_method: null }]);
    next.service.getDocumentStatuses.mockResolvedValue([statusAnswer('d-a', { status: 'completed', extractionMethod: 'ocr' })]);
    await next.state().initialize();
    await vi.advanceTimersByTimeAsync(1500);
    expect(next.service.getDocument).not.toHaveBeenCalled();
    expect(next.file('b')?.rotation).toBe(270);
  });

  it('never overrides a rotation the user chose, before or while the OCR is fetched', async () => {
    await startWith(['before', 'during']);
    await s.state().setFileRotation('before', 0);
    s.service.getDocument.mockImplementation(async (id) => {
      if (id === 'd-during') await s.state().setFileRotation('during', 180);
      return documentAnswer(id, { ocrData: ocr(90) });
    });
    completeAll();
    await vi.advanceTimersByTimeAsync(1500);
    expect(s.service.getDocument.mock.calls.map(([id]) => id)).toEqual(['d-during']);
    expect([s.row('before')?.rotation, s.row('during')?.rotation]).toEqual([0, 180]);
  });

  it('a failed fetch leaves the rotation undecided and the file completed', async () => {
    await startWith(['a']);
    s.service.getDocument.mockRejectedValue(new Error('502'));
    completeAll();
    await vi.advanceTimersByTimeAsync(1500);
    expect(console.warn).toHaveBeenCalledWith('[auto-rotate] seed skipped:', expect.any(Error));
    expect(s.file('a')).toMatchObject({ status: 'completed', rotation: null });
  });
});

describe('documents that will never finish', () => {
  // The class the freshly loaded modules of the session throw and test against.
  const notFound = async () => {
    const { ApiException } = await import('../service/apiException');
    return new ApiException('Document not found', 404, 'not_found');
  };

  it('one the service forgot is failed, once its own answer is a 404 too', async () => {
    await startWith(['kept', 'gone', 'alone']);
    // Left out of the list: "alone" is still found by its own answer, "gone" is not.
    answerWith((id) => (id === 'd-kept' ? { processingStage: 'reading' } : null));
    const gone = await notFound();
    s.service.getDocument.mockImplementation(async (id) => {
      if (id === 'd-gone') throw gone;
      return documentAnswer(id, { status: 'completed', extractionMethod: 'ocr', sheetNumber: 'A-1' });
    });
    await vi.advanceTimersByTimeAsync(1500);
    expect(s.file('gone')).toMatchObject({ status: 'failed', error: 'The service no longer has this file' });
    expect(s.file('alone')).toMatchObject({ status: 'completed', extraction_method: 'ocr' });
    expect(s.file('kept')).toMatchObject({ status: 'processing', processing_stage: 'reading' });
  });

  it('a single-document failure other than a 404 fails nothing', async () => {
    await startWith(['a']);
    answerWith(() => null);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    s.service.getDocument.mockRejectedValue(new TypeError('fetch failed'));
    await vi.advanceTimersByTimeAsync(1500 * 3);
    expect(s.file('a')?.status).toBe('processing');
  });

  it('one still processing when its time runs out is offered a retry, which polls it afresh', async () => {
    await startWith(['slow']);
    answerWith(() => ({ processingStage: 'reading' }));
    await vi.advanceTimersByTimeAsync(360_000 - 1500);
    expect(s.file('slow')?.polling_ended).toBeFalsy();
    await vi.advanceTimersByTimeAsync(3000);
    expect(s.file('slow')).toMatchObject({ status: 'processing', polling_ended: true });

    s.service.getDocument.mockResolvedValue(documentAnswer('d-slow', { status: 'processing', processingStage: 'reading' }));
    await s.state().retryUpload('slow', '/p/slow.pdf', 'slow.pdf');
    expect(s.file('slow')?.polling_ended).toBe(false);
    const polls = asked().length;
    answerWith(() => ({ status: 'completed', extractionMethod: 'ocr' }));
    await vi.advanceTimersByTimeAsync(1500);
    expect(asked().length).toBe(polls + 1);
    expect(s.file('slow')?.status).toBe('completed');
    expect(s.service.requestUploadUrl).not.toHaveBeenCalled();
  });

  it('one whose bytes never arrived before a quit fails when its time runs out, not before', async () => {
    await startWith(['cut', 'slow']);
    answerWith((id) => (id === 'd-cut' ? { status: 'uploading' } : { processingStage: 'reading' }));
    await vi.advanceTimersByTimeAsync(360_000 - 1500);
    expect(s.file('cut')?.status).toBe('processing');
    await vi.advanceTimersByTimeAsync(3000);
    expect(s.file('cut')).toMatchObject({ status: 'failed', error: 'The upload did not finish' });
    // One the service has is left processing, as before.
    expect(s.file('slow')?.status).toBe('processing');
  });
});
