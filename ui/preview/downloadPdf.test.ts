import { describe, expect, test, vi } from 'vitest';
import type { DocumentInfo } from '../service/wireRecords';
import { downloadPdf, type DownloadSources } from './downloadPdf';

const PROCESSED = new Uint8Array([1, 2, 3]);
const LOCAL = new Uint8Array([4, 5]);

function setUp(over: Partial<DownloadSources> = {}, answers: Record<string, Response> = {}) {
  const saved: Array<[string, Uint8Array]> = [];
  const sources: DownloadSources = {
    getDocument: async () => ({ downloadUrl: 'http://store/processed' }) as DocumentInfo,
    fetch: vi.fn(async (url: string) => answers[url] ?? new Response('gone', { status: 404 })),
    inShell: () => true,
    fileUrl: (path) => `asset://localhost/${encodeURIComponent(path)}`,
    readLocalFile: vi.fn(async () => LOCAL),
    save: async (name, bytes) => (saved.push([name, bytes]), name),
    ...over,
  };
  const errors: Array<[string, string]> = [];
  const onError = (title: string, body: string) => errors.push([title, body]);
  return { sources, saved, errors, onError };
}

const doc = { documentId: 'doc-1', localPath: '/plans/A.pdf', filename: 'A-101.pdf' };
const localAsset = 'asset://localhost/%2Fplans%2FA.pdf';

describe('downloadPdf', () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});

  test('saves the processed copy under the file name', async () => {
    const t = setUp({}, { 'http://store/processed': new Response(PROCESSED) });
    await downloadPdf(doc, t.onError, t.sources);
    expect(t.saved).toEqual([['A-101.pdf', PROCESSED]]);
    expect(t.errors).toEqual([]);
  });

  test('an HTTP failure of the processed copy stops without falling back', async () => {
    const t = setUp({}, { [localAsset]: new Response(LOCAL) });
    await downloadPdf(doc, t.onError, t.sources);
    expect(t.errors).toEqual([['Download failed', 'HTTP 404 fetching the processed PDF']]);
    expect(t.saved).toEqual([]);
  });

  test.each<[string, Partial<DownloadSources>, { documentId?: string }]>([
    ['the service has no processed copy', { getDocument: async () => ({}) as DocumentInfo }, {}],
    ['the file was never uploaded', {}, { documentId: undefined }],
  ])('%s: the local file is saved, through the local-file address in the host', async (_, over, docOver) => {
    const t = setUp(over, { [localAsset]: new Response(LOCAL) });
    await downloadPdf({ ...doc, ...docOver }, t.onError, t.sources);
    expect(t.saved).toEqual([['A-101.pdf', LOCAL]]);
    expect(t.sources.readLocalFile).not.toHaveBeenCalled();
  });

  test('in a browser the local file is read from the registry', async () => {
    const t = setUp({ inShell: () => false, getDocument: async () => ({}) as DocumentInfo });
    await downloadPdf({ ...doc, localPath: 'browser-file://1/A.pdf' }, t.onError, t.sources);
    expect(t.saved).toEqual([['A-101.pdf', LOCAL]]);
  });

  test.each([
    ['nothing anywhere', { getDocument: async () => ({}) as DocumentInfo }, 'No downloadable file'],
    ['the service unreachable', { getDocument: () => Promise.reject(new Error('Failed to fetch')) }, 'Failed to fetch'],
    ['a failed write', { save: () => Promise.reject('Permission denied (os error 13)') }, 'Permission denied (os error 13)'],
  ])('%s: one error with the message', async (_, over, message) => {
    const t = setUp(over as Partial<DownloadSources>, { 'http://store/processed': new Response(PROCESSED) });
    await downloadPdf(doc, t.onError, t.sources);
    expect(t.errors).toEqual([['Download failed', message]]);
  });

  test('a cancelled save dialog ends quietly', async () => {
    const t = setUp({ save: async () => null }, { 'http://store/processed': new Response(PROCESSED) });
    await downloadPdf(doc, t.onError, t.sources);
    expect(t.errors).toEqual([]);
  });
});
