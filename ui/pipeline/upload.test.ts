import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { documentAnswer, openTestSession, type TestSession } from './testSession';

vi.mock('../store/hostDatabase', () => ({ openHostDatabase: async () => globalThis.__pipelineDatabase }));

let s: TestSession;
let logged: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  vi.useFakeTimers();
  s = await openTestSession();
  await s.state().initialize();
  logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  logged.mockRestore();
});

async function addOne(name = 'A-101.pdf') {
  const [entry] = await s.state().addFileEntries([{ name, localPath: `/plans/${name}` }]);
  return entry;
}

describe('addFileEntries', () => {
  it('appends pending records in the order given; the same path twice is two files', async () => {
    const added = await s.state().addFileEntries([
      { name: 'a.pdf', localPath: '/p/a.pdf' },
      { name: 'a.pdf', localPath: '/p/a.pdf' },
    ]);
    expect(added.map((f) => [f.filename, f.status, f.sort_order, f.file_size])).toEqual([
      ['a.pdf', 'pending', 0, 0],
      ['a.pdf', 'pending', 1, 0],
    ]);
    expect(added[0].id).not.toBe(added[1].id);
    expect(added[0].id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(s.state().files).toEqual(added);
  });

  it('leaves out an entry whose row cannot be inserted and adds the rest', async () => {
    const warned = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const added = await s.state().addFileEntries([
      { name: null as unknown as string, localPath: '/p/x.pdf' },
      { name: 'b.pdf', localPath: '/p/b.pdf' },
    ]);
    expect(added.map((f) => f.filename)).toEqual(['b.pdf']);
    expect(warned).toHaveBeenCalledWith('[add] entry failed', null, expect.anything());
  });
});

describe('startUpload', () => {
  it('asks for an address, sends the file, confirms, and hands the file to polling', async () => {
    const file = await addOne();
    const progress: Array<number | null> = [];
    const unsubscribe = s.store.subscribe((st) => progress.push(st.files[0].upload_progress));

    await s.state().startUpload(file.id, file.local_path as string, file.filename);
    unsubscribe();

    expect(s.service.requestUploadUrl).toHaveBeenCalledWith('A-101.pdf', 2 * 1024 * 1024, 'application/pdf');
    expect(s.bridge?.calls.find((c) => c.cmd === 'upload_file')?.args).toEqual({
      path: '/plans/A-101.pdf',
      url: 'https://bucket.localhost/u?sig=1',
      contentType: 'application/pdf',
    });
    const documentId = s.file(file.id)?.document_id as string;
    expect(s.service.confirmUpload).toHaveBeenCalledWith(documentId, true);
    expect(s.row(file.id)).toMatchObject({ status: 'processing', document_id: documentId, file_size: 2 * 1024 * 1024 });
    expect(s.file(file.id)).toMatchObject({ upload_progress: null, processing_stage: 'inspecting' });
    expect(progress).toContain(0);
    expect(progress).toContain(1);

    await vi.advanceTimersByTimeAsync(1500);
    expect(s.service.getDocumentStatuses).toHaveBeenCalledWith([documentId]);
  });

  it.each([
    {
      name: 'a failed size read',
      fail: (t: TestSession) => t.bridge?.reply('file_size', () => { throw 'Failed to stat /plans/A-101.pdf: gone'; }),
      phase: 'request-url',
      shown: 'Upload failed',
      logged: { documentId: null, sizeMB: 0, error: 'Failed to stat /plans/A-101.pdf: gone' },
      keepsDocument: false,
    },
    {
      name: 'a refused upload address',
      fail: async (t: TestSession) => {
        // The page's own copy of the class, loaded after the module reset.
        const { ApiException } = await import('../service/apiException');
        t.service.requestUploadUrl.mockRejectedValue(new ApiException('You are out of credits.', 402, 'out_of_credits'));
      },
      phase: 'request-url',
      shown: 'You are out of credits.',
      logged: { documentId: null, sizeMB: 2, httpStatus: 402 },
      keepsDocument: false,
    },
    {
      name: 'a failed transfer',
      fail: (t: TestSession) => t.bridge?.reply('upload_file', () => { throw 'upload failed: 403'; }),
      phase: 'upload',
      shown: 'Upload failed',
      logged: { sizeMB: 2, error: 'upload failed: 403' },
      keepsDocument: true,
    },
    {
      name: 'a failed confirmation',
      fail: (t: TestSession) => t.service.confirmUpload.mockRejectedValue(new TypeError('fetch failed')),
      phase: 'confirm',
      shown: 'fetch failed',
      logged: { error: 'fetch failed' },
      keepsDocument: true,
    },
  ])('$name fails the file in phase $phase', async ({ fail, phase, shown, logged: record, keepsDocument }) => {
    const file = await addOne();
    await fail(s);
    await expect(s.state().startUpload(file.id, '/plans/A-101.pdf', 'A-101.pdf')).rejects.toBeDefined();

    expect(s.row(file.id)?.status).toBe('failed');
    expect(s.file(file.id)).toMatchObject({ status: 'failed', error: shown, upload_progress: null, processing_stage: null });
    expect(Boolean(s.row(file.id)?.document_id)).toBe(keepsDocument);
    expect(logged).toHaveBeenCalledWith(
      '[upload] failed',
      expect.objectContaining({ filename: 'A-101.pdf', fileId: file.id, phase, ...record }),
    );
    if (!('httpStatus' in record)) expect(logged.mock.calls[0][1]).not.toHaveProperty('httpStatus');

    // A failed file is no poll candidate.
    await vi.advanceTimersByTimeAsync(3000);
    expect(s.service.getDocumentStatuses).not.toHaveBeenCalled();
  });

  it('keeps the size and modification time the file had when it was read, or no time when none is told', async () => {
    s.bridge?.reply('plugin:fs|stat', { size: 2 * 1024 * 1024, isFile: true, isDirectory: false, mtime: 1_700_000_000_123 });
    const read = await addOne();
    await s.state().startUpload(read.id, '/plans/A-101.pdf', 'A-101.pdf');
    expect(s.row(read.id)).toMatchObject({ file_size: 2 * 1024 * 1024, file_modified_at: 1_700_000_000_123 });

    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    s.bridge?.reply('plugin:fs|stat', () => { throw 'forbidden path: /plans/B.pdf'; });
    const unknown = await addOne('B.pdf');
    await s.state().startUpload(unknown.id, '/plans/B.pdf', 'B.pdf');
    expect(s.row(unknown.id)).toMatchObject({ status: 'processing', file_modified_at: null });
  });

  it('a retry drops the old document before asking for a new one', async () => {
    const file = await addOne();
    s.bridge?.reply('upload_file', () => { throw 'network down'; });
    await expect(s.state().startUpload(file.id, '/plans/A-101.pdf', 'A-101.pdf')).rejects.toBe('network down');
    const firstDocument = s.row(file.id)?.document_id;
    s.service.getDocument.mockResolvedValue(documentAnswer(String(firstDocument), { status: 'uploading' }));

    s.bridge?.reply('upload_file', null);
    let documentWhenAsked: unknown = 'not asked';
    s.service.requestUploadUrl.mockImplementationOnce(async () => {
      documentWhenAsked = s.row(file.id)?.document_id;
      return { documentId: 'doc-retry', uploadUrl: 'https://bucket.localhost/u?sig=2', expiresAt: null };
    });
    await s.state().retryUpload(file.id, '/plans/A-101.pdf', 'A-101.pdf');

    expect(documentWhenAsked).toBeNull();
    expect(firstDocument).toBeTruthy();
    expect(s.row(file.id)).toMatchObject({ status: 'processing', document_id: 'doc-retry' });
    expect(s.file(file.id)?.error).toBeUndefined();
  });

  it.each([
    ['reading its size', 'file_size'],
    ['asking for an address', 'request'],
    ['sending its bytes', 'upload_file'],
  ])('a file removed while %s goes no further and is not confirmed', async (_, step) => {
    const file = await addOne();
    const removeThen = <T,>(value: T) => s.state().removeFiles([file.id]).then(() => value);
    if (step === 'request') {
      s.service.requestUploadUrl.mockImplementationOnce(() =>
        removeThen({ documentId: 'doc-gone', uploadUrl: 'https://bucket.localhost/u?sig=3', expiresAt: null }),
      );
    } else {
      s.bridge?.reply(step, () => removeThen(step === 'file_size' ? 1024 : null));
    }
    await s.state().startUpload(file.id, '/plans/A-101.pdf', 'A-101.pdf');

    const sent = s.bridge?.calls.filter((c) => c.cmd === 'upload_file').length;
    expect(sent).toBe(step === 'upload_file' ? 1 : 0);
    expect(s.service.requestUploadUrl).toHaveBeenCalledTimes(step === 'file_size' ? 0 : 1);
    expect(s.service.confirmUpload).not.toHaveBeenCalled();
    expect(s.state().files).toEqual([]);
    expect(logged).not.toHaveBeenCalled();
  });
  it('a removal ends an upload whose transfer hangs at once, and nothing of it is confirmed', async () => {
    const file = await addOne();
    let release!: () => void;
    s.bridge?.reply('upload_file', () => new Promise<null>((resolve) => (release = () => resolve(null))));
    const upload = s.state().startUpload(file.id, '/plans/A-101.pdf', 'A-101.pdf');
    await vi.waitFor(() => expect(s.bridge?.calls.some((c) => c.cmd === 'upload_file')).toBe(true));
    await s.state().removeFiles([file.id]);
    // Settled though the transfer goes on: its worker is free for the next file.
    await upload;
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.service.confirmUpload).not.toHaveBeenCalled();
    expect(logged).not.toHaveBeenCalled();
  });
});

describe('retryUpload after a lost answer', () => {
  // The class the freshly loaded modules of the session throw and test against.
  const notFound = async () => {
    const { ApiException } = await import('../service/apiException');
    return new ApiException('Document not found', 404, 'not_found');
  };

  /** A file whose confirmation the service took but whose answer never came. */
  async function confirmedWithoutAnswer() {
    const file = await addOne();
    s.service.confirmUpload.mockRejectedValueOnce(new Error('The service did not answer in time'));
    await expect(s.state().startUpload(file.id, '/plans/A-101.pdf', 'A-101.pdf')).rejects.toThrow('did not answer');
    return { file, documentId: s.row(file.id)?.document_id as string };
  }

  it.each([
    { service: 'processing', follows: true },
    { service: 'completed', follows: true },
    { service: 'failed', follows: true },
    { service: 'uploading', follows: false },
    { service: 'forgotten', follows: false },
  ])('the service holding it as $service: followed $follows', async ({ service, follows }) => {
    const { file, documentId } = await confirmedWithoutAnswer();
    if (service === 'forgotten') s.service.getDocument.mockRejectedValue(await notFound());
    else s.service.getDocument.mockResolvedValue(documentAnswer(documentId, { status: service, processingStage: null }));
    const urlsBefore = s.service.requestUploadUrl.mock.calls.length;

    await s.state().retryUpload(file.id, '/plans/A-101.pdf', 'A-101.pdf');

    expect(s.service.getDocument).toHaveBeenCalledWith(documentId);
    expect(s.service.requestUploadUrl.mock.calls.length - urlsBefore).toBe(follows ? 0 : 1);
    expect(s.row(file.id)?.status).toBe('processing');
    expect(s.row(file.id)?.document_id === documentId).toBe(follows);
    expect(s.file(file.id)?.error).toBeUndefined();
    // Followed or sent afresh, the file is polled again.
    await vi.advanceTimersByTimeAsync(1500);
    expect(s.service.getDocumentStatuses).toHaveBeenLastCalledWith([s.row(file.id)?.document_id]);
  });

  it('a retry that cannot ask about its document fails without uploading again', async () => {
    const { file } = await confirmedWithoutAnswer();
    s.service.getDocument.mockRejectedValue(new TypeError('fetch failed'));
    const urlsBefore = s.service.requestUploadUrl.mock.calls.length;
    await expect(s.state().retryUpload(file.id, '/plans/A-101.pdf', 'A-101.pdf')).rejects.toThrow('fetch failed');
    expect(s.service.requestUploadUrl.mock.calls.length).toBe(urlsBefore);
    expect(s.file(file.id)).toMatchObject({ status: 'failed', error: 'fetch failed' });
  });
});
