import { PDFDocument } from 'pdf-lib';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../foundation/fakeBridge';
import { toBase64 } from '../foundation/bindings/fs';
import type { SessionFile } from '../store/sessionFiles';
import { createFakeFileSystem, type FakeFileSystem } from './fakeFileSystem';
import {
  downloadSearchableCopy,
  exportToFolder,
  isExportable,
  type ExportFileOps,
  type ExportResult,
} from './exportToFolder';
import { sessionFile } from './testFiles';
import { untypedPages } from './testPdfs';

// Written out, so that a change to the text the user reads fails a test.
const NO_SEARCHABLE_COPY = 'No searchable copy is available to download';

const TEMPLATE = '{sheet_number}';

// The service's searchable copies: two-page PDFs titled by their document id. "doc-raw" is
// served as bytes that are no PDF at all; "doc-blind" and "doc-few" as PDFs the editor turns
// wrongly (it sees no page; it sees fewer pages than there are).
const served = new Map<string, Promise<Uint8Array>>();
function searchableCopy(documentId: string): Promise<Uint8Array> {
  if (documentId === 'doc-raw') return Promise.resolve(new TextEncoder().encode('raw bytes'));
  if (documentId === 'doc-blind') return untypedPages(0, 1);
  if (documentId === 'doc-few') return untypedPages(1, 2);
  let copy = served.get(documentId);
  if (!copy) {
    copy = PDFDocument.create().then((doc) => {
      doc.setTitle(documentId);
      doc.addPage();
      doc.addPage();
      return doc.save();
    });
    served.set(documentId, copy);
  }
  return copy;
}

function withDownloads(fs: FakeFileSystem, fail: Record<string, string> = {}) {
  const downloads: string[] = [];
  const ops: ExportFileOps = {
    ...fs,
    async download(documentId) {
      downloads.push(documentId);
      if (fail[documentId]) throw new Error(fail[documentId]);
      return searchableCopy(documentId);
    },
  };
  return { ops, downloads };
}

/** A PDF as "title@rotations"; anything else as its text. */
async function contentOf(fs: FakeFileSystem, path: string): Promise<string | undefined> {
  const bytes = fs.bytes(path);
  if (!bytes || new TextDecoder().decode(bytes.subarray(0, 4)) !== '%PDF') return fs.read(path);
  const doc = await PDFDocument.load(bytes);
  return `${doc.getTitle()}@${doc.getPages().map((p) => p.getRotation().angle).join(',')}`;
}

async function disk(fs: FakeFileSystem): Promise<Record<string, string | undefined>> {
  const entries = await Promise.all(fs.paths().map(async (p) => [p, await contentOf(fs, p)] as const));
  return Object.fromEntries(entries);
}

const copy = (id: string, sheet: string, fields: Partial<SessionFile> = {}) => sessionFile(id, { sheet, ...fields });
const row = (r: ExportResult) => [r.outcome, r.filename, r.exportedPath, r.exportedRotation];

interface Case {
  name: string;
  folder?: string;
  disk?: Record<string, string>;
  folders?: string[];
  files: SessionFile[];
  results: Array<ReturnType<typeof row>>;
  downloads: string[];
  after: Record<string, string>;
  errors?: RegExp[];
}

const cases: Case[] = [
  {
    name: 'a first export writes the copy turned by the file’s rotation',
    files: [copy('a', 'A101', { rotation: 90 })],
    results: [['exported', 'A101.pdf', '/out/A101.pdf', 90]],
    downloads: ['doc-a'],
    after: { '/out/A101.pdf': 'doc-a@90,90' },
  },
  {
    name: 'a right copy is left alone and nothing is downloaded',
    disk: { '/out/A101.pdf': 'copy of a' },
    files: [copy('a', 'A101', { rotation: 90, exported_path: '/out/A101.pdf', exported_rotation: 90 })],
    results: [['unchanged', 'A101.pdf', '/out/A101.pdf', null]],
    downloads: [],
    after: { '/out/A101.pdf': 'copy of a' },
  },
  {
    name: 'a changed name moves the copy without downloading it',
    disk: { '/out/A101.pdf': 'copy of a' },
    files: [copy('a', 'A102', { exported_path: '/out/A101.pdf' })],
    results: [['renamed', 'A102.pdf', '/out/A102.pdf', null]],
    downloads: [],
    after: { '/out/A102.pdf': 'copy of a' },
  },
  {
    name: 'a changed rotation rewrites the copy with the absolute rotation',
    disk: { '/out/A101.pdf': 'copy of a' },
    files: [copy('a', 'A101', { rotation: 90, exported_path: '/out/A101.pdf', exported_rotation: 0 })],
    results: [['updated', 'A101.pdf', '/out/A101.pdf', 90]],
    downloads: ['doc-a'],
    after: { '/out/A101.pdf': 'doc-a@90,90' },
  },
  {
    name: 'name and rotation both changed: moved, then rewritten',
    disk: { '/out/A101.pdf': 'copy of a' },
    files: [copy('a', 'A102', { rotation: -180, exported_path: '/out/A101.pdf', exported_rotation: 90 })],
    results: [['updated', 'A102.pdf', '/out/A102.pdf', 180]],
    downloads: ['doc-a'],
    after: { '/out/A102.pdf': 'doc-a@180,180' },
  },
  {
    name: 'a new output folder gets a new copy and the old one stays',
    folder: '/new',
    disk: { '/old/A101.pdf': 'copy of a' },
    files: [copy('a', 'A101', { exported_path: '/old/A101.pdf' })],
    results: [['exported', 'A101.pdf', '/new/A101.pdf', 0]],
    downloads: ['doc-a'],
    after: { '/new/A101.pdf': 'doc-a@0,0', '/old/A101.pdf': 'copy of a' },
  },
  {
    name: 'a copy the user deleted is exported anew',
    folders: ['/out'],
    files: [copy('a', 'A101', { exported_path: '/out/A101.pdf' })],
    results: [['exported', 'A101.pdf', '/out/A101.pdf', 0]],
    downloads: ['doc-a'],
    after: { '/out/A101.pdf': 'doc-a@0,0' },
  },
  {
    name: 'two files with one name: the second is numbered, a stranger’s file is stepped around',
    disk: { '/out/A101 (2).pdf': 'not ours' },
    files: [copy('a', 'A101'), copy('b', 'A101')],
    results: [
      ['exported', 'A101.pdf', '/out/A101.pdf', 0],
      ['exported', 'A101 (3).pdf', '/out/A101 (3).pdf', 0],
    ],
    downloads: ['doc-a', 'doc-b'],
    after: { '/out/A101.pdf': 'doc-a@0,0', '/out/A101 (2).pdf': 'not ours', '/out/A101 (3).pdf': 'doc-b@0,0' },
  },
  {
    name: 'a numbered copy is reached as its own name and kept: nothing moved, so unchanged',
    disk: { '/out/A101.pdf': 'not ours', '/out/A101 (2).pdf': 'copy of a' },
    files: [copy('a', 'A101', { exported_path: '/out/A101 (2).pdf' })],
    results: [['unchanged', 'A101 (2).pdf', '/out/A101 (2).pdf', null]],
    downloads: [],
    after: { '/out/A101.pdf': 'not ours', '/out/A101 (2).pdf': 'copy of a' },
  },
  {
    name: 'a numbered copy with a new rotation is rewritten where it is',
    disk: { '/out/A101.pdf': 'not ours', '/out/A101 (2).pdf': 'copy of a' },
    files: [copy('a', 'A101', { rotation: 90, exported_path: '/out/A101 (2).pdf' })],
    results: [['updated', 'A101 (2).pdf', '/out/A101 (2).pdf', 90]],
    downloads: ['doc-a'],
    after: { '/out/A101.pdf': 'not ours', '/out/A101 (2).pdf': 'doc-a@90,90' },
  },
  {
    name: 'a copy named by the target in decomposed spelling is unchanged',
    disk: { '/out/Cafe\u0301.pdf': 'copy of a' },
    files: [copy('a', 'Caf\u00e9', { exported_path: '/out/Cafe\u0301.pdf' })],
    results: [['unchanged', 'Cafe\u0301.pdf', '/out/Cafe\u0301.pdf', null]],
    downloads: [],
    after: { '/out/Cafe\u0301.pdf': 'copy of a' },
  },
  {
    name: 'a copy named in decomposed spelling with a new rotation is rewritten, not renamed',
    disk: { '/out/Cafe\u0301.pdf': 'copy of a' },
    files: [copy('a', 'Caf\u00e9', { rotation: 180, exported_path: '/out/Cafe\u0301.pdf' })],
    results: [['updated', 'Cafe\u0301.pdf', '/out/Cafe\u0301.pdf', 180]],
    downloads: ['doc-a'],
    after: { '/out/Cafe\u0301.pdf': 'doc-a@180,180' },
  },
  {
    name: 'a stranger’s file holding the name in decomposed spelling is stepped around',
    disk: { '/out/Cafe\u0301.pdf': 'not ours' },
    files: [copy('a', 'Cafe\u0301')],
    results: [['exported', 'Caf\u00e9 (2).pdf', '/out/Caf\u00e9 (2).pdf', 0]],
    downloads: ['doc-a'],
    after: { '/out/Cafe\u0301.pdf': 'not ours', '/out/Caf\u00e9 (2).pdf': 'doc-a@0,0' },
  },
  {
    name: 'a copy the editor would turn wrongly fails, and the old copy stays',
    disk: { '/out/A101.pdf': 'copy of a' },
    files: [
      copy('a', 'A101', { document_id: 'doc-blind', rotation: 90, exported_path: '/out/A101.pdf' }),
      copy('b', 'B1', { document_id: 'doc-few', rotation: 90 }),
    ],
    results: [
      ['failed', 'A101.pdf', null, null],
      ['failed', 'B1.pdf', null, null],
    ],
    downloads: ['doc-blind', 'doc-few'],
    after: { '/out/A101.pdf': 'copy of a' },
    errors: [/finds no pages/, /finds 1 pages in this document, which has 3/],
  },
  {
    name: 'a folder written with backslashes is joined with one',
    folder: 'C:\\Out',
    files: [copy('a', 'A101')],
    results: [['exported', 'A101.pdf', 'C:\\Out\\A101.pdf', 0]],
    downloads: ['doc-a'],
    after: { 'C:\\Out\\A101.pdf': 'doc-a@0,0' },
  },
  {
    name: 'a folder ending in its separator gets no second one; a "\\" in a folder name is no separator',
    folder: '/home/a\\b/',
    disk: { '/home/a\\b/A101.pdf': 'copy of a' },
    files: [copy('a', 'A102', { exported_path: '/home/a\\b/A101.pdf' })],
    results: [['renamed', 'A102.pdf', '/home/a\\b/A102.pdf', null]],
    downloads: [],
    after: { '/home/a\\b/A102.pdf': 'copy of a' },
  },
  {
    name: 'only exportable files are handled, numbered by their place in the whole list',
    files: [
      copy('p', 'P1', { status: 'processing' }),
      copy('f', 'F1', { status: 'failed' }),
      copy('m', 'M1', { extraction_method: null }),
      copy('d', 'D1', { document_id: null }),
      copy('a', 'A101'),
    ],
    results: [['exported', 'A101.pdf', '/out/A101.pdf', 0]],
    downloads: ['doc-a'],
    after: { '/out/A101.pdf': 'doc-a@0,0' },
  },
  {
    name: 'a rotation of 0 writes the downloaded bytes as they came',
    files: [copy('a', 'A101', { document_id: 'doc-raw' })],
    results: [['exported', 'A101.pdf', '/out/A101.pdf', 0]],
    downloads: ['doc-raw'],
    after: { '/out/A101.pdf': 'raw bytes' },
  },
  {
    name: 'a record that points at a user’s own file is not a copy: that file is left alone',
    disk: { '/out/A101.pdf': 'user drawing' },
    files: [
      copy('u', 'U1', { status: 'pending', local_path: '/out/A101.pdf' }),
      copy('a', 'A101', { exported_path: '/out/A101.pdf', exported_rotation: 0 }),
    ],
    results: [['exported', 'A101 (2).pdf', '/out/A101 (2).pdf', 0]],
    downloads: ['doc-a'],
    after: { '/out/A101.pdf': 'user drawing', '/out/A101 (2).pdf': 'doc-a@0,0' },
  },
  {
    name: 'a copy another file kept in this run is not taken over',
    disk: { '/out/A101.pdf': 'copy of a' },
    files: [
      copy('a', 'A101', { exported_path: '/out/A101.pdf' }),
      copy('b', 'B1', { rotation: 90, exported_path: '/out/A101.pdf' }),
    ],
    results: [
      ['unchanged', 'A101.pdf', '/out/A101.pdf', null],
      ['exported', 'B1.pdf', '/out/B1.pdf', 90],
    ],
    downloads: ['doc-b'],
    after: { '/out/A101.pdf': 'copy of a', '/out/B1.pdf': 'doc-b@90,90' },
  },
];

describe('exportToFolder', () => {
  it.each(cases)('$name', async ({ folder = '/out', disk: files = {}, folders, files: session, results, downloads, after, errors }) => {
    const fs = createFakeFileSystem({ caseSensitive: true, files, folders });
    const { ops, downloads: fetched } = withDownloads(fs);
    const recorded: ExportResult[] = [];
    const got = await exportToFolder(session, folder, TEMPLATE, 3, 1, async (r) => void recorded.push(r), undefined, ops);
    expect(got.map(row)).toEqual(results);
    expect(fetched).toEqual(downloads);
    expect(recorded).toEqual(got.filter((r) => r.outcome !== 'unchanged' && r.outcome !== 'failed'));
    expect(await disk(fs)).toEqual(after);
    errors?.forEach((error, i) => expect(got[i].error).toMatch(error));
  });

  it('leaves the tracked copy where and as it was when a download for an update fails', async () => {
    const fs = createFakeFileSystem({ caseSensitive: true, files: { '/out/A101.pdf': 'copy of a' } });
    const { ops } = withDownloads(fs, { 'doc-a': 'Download failed: 403 Forbidden' });
    const file = copy('a', 'A102', { rotation: 90, exported_path: '/out/A101.pdf', exported_rotation: 0 });
    const onResult = vi.fn();
    expect(await exportToFolder([file], '/out', TEMPLATE, 3, 1, onResult, undefined, ops)).toEqual([
      { fileId: 'a', filename: 'A102.pdf', exportedPath: null, outcome: 'failed', exportedRotation: null, error: 'Download failed: 403 Forbidden' },
    ]);
    expect(onResult).not.toHaveBeenCalled();
    expect(await disk(fs)).toEqual({ '/out/A101.pdf': 'copy of a' });
  });

  it("keeps the editor's worker through the run and lets it go when the run ends; the next run starts another", async () => {
    // A stand-in worker that answers each turn with the bytes it was given.
    const workers: Array<{ jobs: number; terminated: boolean }> = [];
    class EchoWorker {
      onmessage: ((event: { data: unknown }) => void) | null = null;
      entry = { jobs: 0, terminated: false };
      constructor() {
        workers.push(this.entry);
      }
      postMessage({ id, bytes }: { id: number; bytes: Uint8Array }) {
        this.entry.jobs++;
        queueMicrotask(() => this.onmessage?.({ data: { id, bytes } }));
      }
      terminate() {
        this.entry.terminated = true;
      }
    }
    vi.stubGlobal('Worker', EchoWorker);
    try {
      const fs = createFakeFileSystem({ caseSensitive: true });
      const { ops } = withDownloads(fs);
      const files = [copy('a', 'A1', { rotation: 90 }), copy('b', 'B1'), copy('c', 'C1', { rotation: 180 })];
      const run = () => exportToFolder(files, '/out', TEMPLATE, 3, 1, undefined, undefined, ops);
      expect((await run()).map((r) => r.outcome)).toEqual(['exported', 'exported', 'exported']);
      expect(workers).toEqual([{ jobs: 2, terminated: true }]);
      const again = await exportToFolder([copy('d', 'D1', { rotation: 90 })], '/out', TEMPLATE, 3, 1, undefined, undefined, ops);
      expect(again.map((r) => r.outcome)).toEqual(['exported']);
      expect(workers).toEqual([
        { jobs: 2, terminated: true },
        { jobs: 1, terminated: true },
      ]);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('confines failures to their file and retries the folder before the next new copy', async () => {
    const fs = createFakeFileSystem({ caseSensitive: true });
    const { ops } = withDownloads(fs, { 'doc-b': NO_SEARCHABLE_COPY });
    const ensureDir = vi.fn().mockRejectedValueOnce('Permission denied (os error 13)').mockImplementation(fs.ensureDir);
    const files = [copy('a', 'A1'), copy('b', 'B1'), copy('c', 'C1', { rotation: 90 }), copy('d', 'D1')];
    const broken = { ...ops, ensureDir, download: (id: string) => (id === 'doc-c' ? Promise.resolve(new Uint8Array([1, 2])) : ops.download(id)) };
    const got = await exportToFolder(files, '/out', TEMPLATE, 3, 1, undefined, undefined, broken);
    expect(got.map((r) => [r.fileId, r.outcome, r.error])).toEqual([
      ['a', 'failed', 'This program is not allowed to change the file or its folder'],
      ['b', 'failed', NO_SEARCHABLE_COPY],
      ['c', 'failed', expect.stringMatching(/PDF/)],
      ['d', 'exported', undefined],
    ]);
    expect(ensureDir).toHaveBeenCalledTimes(2);
    expect(fs.paths()).toEqual(['/out/D1.pdf']);
  });

  it('reports a copy whose onResult failed as failed, and the next run steps around it', async () => {
    const fs = createFakeFileSystem({ caseSensitive: true });
    const { ops } = withDownloads(fs);
    const file = copy('a', 'A101');
    const first = await exportToFolder([file], '/out', TEMPLATE, 3, 1, () => Promise.reject(new Error('database is locked')), undefined, ops);
    expect(first).toEqual([
      { fileId: 'a', filename: 'A101.pdf', exportedPath: null, outcome: 'failed', exportedRotation: null, error: 'database is locked' },
    ]);
    const again = await exportToFolder([file], '/out', TEMPLATE, 3, 1, undefined, undefined, ops);
    expect(again.map(row)).toEqual([['exported', 'A101 (2).pdf', '/out/A101 (2).pdf', 0]]);
  });

  it('handles only the files asked for', async () => {
    const fs = createFakeFileSystem({ caseSensitive: true });
    const { ops } = withDownloads(fs);
    const got = await exportToFolder([copy('a', 'A1'), copy('b', 'B1')], '/out', '{prefix} {sheet_number}', 3, 1, undefined, new Set(['b']), ops);
    expect(got.map(row)).toEqual([['exported', '002 B1.pdf', '/out/002 B1.pdf', 0]]);
  });

  it("tells which copy is the last file's, past files not asked for or not exportable", async () => {
    const fs = createFakeFileSystem({ caseSensitive: true });
    const { ops } = withDownloads(fs);
    const files = [copy('a', 'A1'), copy('b', 'B1'), copy('c', 'C1'), copy('d', 'D1', { status: 'processing' })];
    const seen: Array<[string, boolean]> = [];
    await exportToFolder(files, '/out', TEMPLATE, 3, 1, (r, last) => void seen.push([r.fileId, last]), new Set(['a', 'b', 'd']), ops);
    expect(seen).toEqual([['a', false], ['b', true]]);
  });

  it('re-cases a copy’s name on a file system that ignores case', async () => {
    const fs = createFakeFileSystem({ caseSensitive: false, files: { '/out/a101.pdf': 'copy of a' } });
    const { ops } = withDownloads(fs);
    const got = await exportToFolder([copy('a', 'A101', { exported_path: '/out/a101.pdf' })], '/out', TEMPLATE, 3, 1, undefined, undefined, ops);
    expect(got.map(row)).toEqual([['renamed', 'A101.pdf', '/out/A101.pdf', null]]);
    expect(await disk(fs)).toEqual({ '/out/A101.pdf': 'copy of a' });
  });

  it('isExportable asks for a completed, extracted document', () => {
    expect(isExportable(copy('a', 'A1'))).toBe(true);
    expect(isExportable(copy('a', 'A1', { status: 'processing' }))).toBe(false);
    expect(isExportable(copy('a', 'A1', { extraction_method: '' }))).toBe(false);
    expect(isExportable(copy('a', 'A1', { document_id: null }))).toBe(false);
  });

  describe('default operations', () => {
    let bridge: FakeBridge | undefined;
    afterEach(() => {
      bridge?.uninstall();
      bridge = undefined;
      vi.unstubAllGlobals();
    });

    /** Answers the document lookup, then the download itself. */
    function stubService(download: Response | null, address = 'https://store.test/doc-a.pdf?sig=1') {
      const requests: Array<{ url: string; headers: Headers }> = [];
      vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
        requests.push({ url: String(url), headers: new Headers(init.headers) });
        if (String(url).includes('/documents/')) {
          const body = download ? { document_id: 'doc-a', download_url: address } : { document_id: 'doc-a' };
          return new Response(JSON.stringify(body), { status: 200 });
        }
        return download as Response;
      });
      return requests;
    }

    it('is an empty run in a plain browser', async () => {
      expect(await exportToFolder([copy('a', 'A1')], '/out', TEMPLATE, 3, 1)).toEqual([]);
    });

    it('downloads without the service’s credentials and writes through the shell', async () => {
      const requests = stubService(new Response(new Uint8Array([1, 2, 3]), { status: 200 }));
      bridge = installFakeBridge({ 'plugin:fs|exists': false, 'plugin:fs|mkdir': null, 'plugin:fs|write_file': null });
      const got = await exportToFolder([copy('a', 'A1')], '/out', TEMPLATE, 3, 1);
      expect(got.map(row)).toEqual([['exported', 'A1.pdf', '/out/A1.pdf', 0]]);
      expect(requests[1].url).toBe('https://store.test/doc-a.pdf?sig=1');
      expect(requests[1].headers.has('Authorization')).toBe(false);
      expect(bridge.calls).toEqual([
        { cmd: 'plugin:fs|exists', args: { path: '/out' } },
        { cmd: 'plugin:fs|mkdir', args: { path: '/out', options: { recursive: true } } },
        { cmd: 'plugin:fs|exists', args: { path: '/out/A1.pdf' } },
        { cmd: 'plugin:fs|write_file', args: { path: '/out/A1.pdf', data: toBase64(new Uint8Array([1, 2, 3])) } },
      ]);
    });

    it.each([
      ['no download address', null, undefined, NO_SEARCHABLE_COPY],
      ['an address that is not on the web', new Response('x'), 'file:///home/ann/.ssh/id_ed25519', NO_SEARCHABLE_COPY],
      ['a refused download', new Response('denied', { status: 403, statusText: 'Forbidden' }), undefined, 'Download failed: 403 Forbidden'],
    ])('fails on %s', async (_, download, address, message) => {
      const requests = stubService(download, address);
      await expect(downloadSearchableCopy('doc-a')).rejects.toThrow(message);
      if (address) expect(requests).toHaveLength(1);
    });
  });
});
