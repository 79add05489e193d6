import { describe, expect, test, vi } from 'vitest';
import type { DocumentInfo } from '../service/wireRecords';
import { readLocalSheet, readServiceOriginal, type SheetSources } from './sheetBytes';

const PDF = new Uint8Array([0x25, 0x50, 0x44, 0x46]);

function sources(over: Partial<SheetSources> & { files?: Record<string, Response | Error> } = {}): SheetSources {
  const files = over.files ?? {};
  return {
    inShell: () => true,
    exists: async () => true,
    fileUrl: (path) => `asset://localhost/${encodeURIComponent(path)}`,
    readBrowserFile: async () => PDF,
    fetch: vi.fn(async (url: string) => {
      const answer = files[url];
      if (answer instanceof Error) throw answer;
      return answer ?? new Response('not found', { status: 404 });
    }),
    getDocument: async () => ({ originalDownloadUrl: 'http://store/original' }) as DocumentInfo,
    ...over,
  };
}

const asset = 'asset://localhost/%2Fplans%2FA.pdf';

describe('readLocalSheet', () => {
  test.each([
    ['the host serves the file', { files: { [asset]: new Response(PDF) } }, PDF],
    ['a missing file is not fetched', { exists: async () => false, files: { [asset]: new Response(PDF) } }, null],
    ['an empty file is no bytes', { files: { [asset]: new Response(new Uint8Array(0)) } }, null],
    ['a "not found" answer is no bytes', { files: { [asset]: new Response('not found', { status: 404 }) } }, null],
  ])('in the host: %s', async (_, over, want) => {
    expect(await readLocalSheet('/plans/A.pdf', sources(over))).toEqual(want);
  });

  test('a fetch that throws reaches the caller', async () => {
    await expect(readLocalSheet('/plans/A.pdf', sources({ files: { [asset]: new Error('Load failed') } }))).rejects.toThrow('Load failed');
  });

  test('in a browser a path is fetched as it stands; browser files come from the registry', async () => {
    const s = sources({ inShell: () => false, files: { '/fixtures/A.pdf': new Response(PDF) } });
    expect(await readLocalSheet('/fixtures/A.pdf', s)).toEqual(PDF);
    expect(await readLocalSheet('browser-file://1/A.pdf', s)).toEqual(PDF);
    expect(await readLocalSheet('browser-file://2/B.pdf', { ...s, exists: async () => false })).toBeNull();
  });
});

describe('readServiceOriginal', () => {
  test.each([
    ['the stored original', { files: { 'http://store/original': new Response(PDF) } }, PDF],
    ['no stored copy', { getDocument: async () => ({}) as DocumentInfo }, null],
    ['the service fails', { getDocument: async () => Promise.reject(new Error('HTTP 500')) }, null],
    ['the store answers 403', { files: { 'http://store/original': new Response('denied', { status: 403 }) } }, null],
    ['the store is unreachable', { files: { 'http://store/original': new Error('Load failed') } }, null],
  ])('%s', async (_, over, want) => {
    expect(await readServiceOriginal('doc-1', sources(over))).toEqual(want);
  });
});
