import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiClient } from './api';
import { recordingFetch, type Answer } from './testing/recordingFetch';
import { toDocumentInfo, toDocumentStatus } from './wireRecords';

const BASE = 'https://svc.test/api/v1';

beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

interface Row {
  name: string;
  call: (c: ApiClient) => Promise<unknown>;
  method: string;
  path: string;
  body?: string;
  keepalive?: boolean;
  answer: Answer;
  result: unknown;
}

const rows: Row[] = [
  {
    name: 'requestUploadUrl before the version is known',
    call: (c) => c.requestUploadUrl('A-101 Plan.pdf', 48213, 'application/pdf'),
    method: 'POST',
    path: '/documents/upload-url',
    body: '{"filename":"A-101 Plan.pdf","file_size":48213,"content_type":"application/pdf","app_version":null}',
    answer: { json: { expires_at: '2026-01-01T00:00:00Z', upload_url: 'https://b.localhost/u?sig=1', document_id: 'd1' } },
    result: { documentId: 'd1', uploadUrl: 'https://b.localhost/u?sig=1', expiresAt: '2026-01-01T00:00:00Z' },
  },
  {
    name: 'confirmUpload',
    call: (c) => c.confirmUpload('d1', true),
    method: 'POST',
    path: '/documents/confirm',
    body: '{"document_id":"d1","uploaded":true}',
    answer: { json: { ok: true } },
    result: { ok: true },
  },
  {
    name: 'getDocument escapes the id',
    call: (c) => c.getDocument('a/b c?d'),
    method: 'GET',
    path: '/documents/a%2Fb%20c%3Fd',
    answer: { json: { document_id: 'a/b c?d' } },
    result: expect.objectContaining({ documentId: 'a/b c?d' }),
  },
  {
    name: 'getDocumentStatuses keeps the answer order',
    call: (c) => c.getDocumentStatuses(['d2', 'd1']),
    method: 'POST',
    path: '/documents/status',
    body: '{"ids":["d2","d1"]}',
    answer: { json: { data: [{ document_id: 'd1', status: 'processing' }, { document_id: 'd9', status: 'failed' }] } },
    result: [
      expect.objectContaining({ documentId: 'd1', status: 'processing' }),
      expect.objectContaining({ documentId: 'd9', status: 'failed' }),
    ],
  },
  {
    name: 'getDocumentStatuses with data null',
    call: (c) => c.getDocumentStatuses(['d1']),
    method: 'POST',
    path: '/documents/status',
    body: '{"ids":["d1"]}',
    answer: { json: { data: null } },
    result: [],
  },
  {
    name: 'submitMetadata for a correction that empties the title',
    call: (c) => c.submitMetadata('d1', { sheet_title: null }, 'corrected'),
    method: 'POST',
    path: '/documents/d1/metadata',
    body: '{"fields":{"sheet_title":null},"event":"corrected"}',
    answer: { status: 204 },
    result: undefined,
  },
  {
    name: 'submitMetadata for an acceptance',
    call: (c) => c.submitMetadata('d 1', { sheet_number: 'A-101', sheet_title: null }, 'confirmed'),
    method: 'POST',
    path: '/documents/d%201/metadata',
    body: '{"fields":{"sheet_number":"A-101","sheet_title":null},"event":"confirmed"}',
    answer: { json: {} },
    result: undefined,
  },
  {
    name: 'reportDocument with a truthy refunded',
    call: (c) => c.reportDocument('d1'),
    method: 'POST',
    path: '/documents/d1/report',
    answer: { json: { refunded: 1 } },
    result: { refunded: true },
  },
  {
    name: 'reportDocument with an empty record',
    call: (c) => c.reportDocument('d1'),
    method: 'POST',
    path: '/documents/d1/report',
    answer: { json: {} },
    result: { refunded: false },
  },
  {
    name: 'reportDocument with 204',
    call: (c) => c.reportDocument('d1'),
    method: 'POST',
    path: '/documents/d1/report',
    answer: { status: 204 },
    result: { refunded: false },
  },
  {
    name: 'postEvents with keepalive',
    call: (c) => c.postEvents([{ type: 'files_renamed', payload: { count: 2 }, occurred_at: '2026-12-19T03:00:00.000Z' }]),
    method: 'POST',
    path: '/events',
    body: '{"events":[{"type":"files_renamed","payload":{"count":2},"occurred_at":"2026-12-19T03:00:00.000Z"}]}',
    keepalive: true,
    answer: { status: 204 },
    result: undefined,
  },
  {
    name: 'portalLink always on the default base',
    call: (c) => c.portalLink(),
    method: 'POST',
    path: '/portal/link',
    answer: { json: { url: 'https://lunvar.app/usage?k=1' } },
    result: 'https://lunvar.app/usage?k=1',
  },
  {
    name: 'portalLink without url',
    call: (c) => c.portalLink(),
    method: 'POST',
    path: '/portal/link',
    answer: { json: {} },
    result: null,
  },
];

describe('endpoints', () => {
  it.each(rows)('$name', async ({ call, method, path, body, keepalive, answer, result }) => {
    const { requests } = recordingFetch(answer);
    const c = new ApiClient(BASE);
    await expect(call(c)).resolves.toEqual(result);
    expect(requests).toHaveLength(1);
    expect(requests[0]).toMatchObject({ method, url: BASE + path, body });
    expect(requests[0].keepalive).toBe(keepalive);
  });

  it('sends the application version once the host has given it', async () => {
    vi.resetModules();
    vi.doMock('../foundation/environment', () => ({ isInShell: () => true }));
    vi.doMock('../foundation/bindings/app', () => ({ getVersion: async () => '0.6.1' }));
    try {
      const { api } = await import('./api');
      const { requests } = recordingFetch({ json: { document_id: 'd' } });
      await vi.waitFor(async () => {
        await api.requestUploadUrl('a.pdf', 1, 'application/pdf');
        expect(JSON.parse(requests.at(-1)!.body!).app_version).toBe('0.6.1');
      });
    } finally {
      vi.doUnmock('../foundation/environment');
      vi.doUnmock('../foundation/bindings/app');
    }
  });
});

describe('document record', () => {
  it.each([
    ['file_size_mb as text', { file_size_mb: '12.5' }, { fileSizeMb: 12.5 }],
    ['file_size_mb as a number', { file_size_mb: 3 }, { fileSizeMb: 3 }],
    ['file_size_mb with a unit', { file_size_mb: '0.75 MB' }, { fileSizeMb: 0.75 }],
    ['file_size_mb without a number', { file_size_mb: 'n/a' }, { fileSizeMb: 0 }],
    ['file_size_mb missing', {}, { fileSizeMb: 0 }],
    ['confidence as text', { extraction_confidence: '0.93' }, { extractionConfidence: 0.93 }],
    ['confidence null', { extraction_confidence: null }, { extractionConfidence: null }],
    ['confidence text with no number', { extraction_confidence: 'high' }, { extractionConfidence: null }],
    ['missing text fields', {}, { processingStage: null, sheetNumber: null, extractionMethod: null, refundedAt: null }],
  ])('%s', (_name, wire, expected) => {
    expect(toDocumentInfo(wire)).toMatchObject(expected);
  });

  it.each([
    ['download_url empty', { download_url: '' }, 'downloadUrl'],
    ['download_url null', { download_url: null }, 'downloadUrl'],
    ['original_download_url missing', {}, 'originalDownloadUrl'],
    ['ocr_data null', { ocr_data: null }, 'ocrData'],
    ['ocr_data empty', { ocr_data: {} }, 'ocrData'],
    ['error_message missing', {}, 'error'],
  ])('%s leaves the field out', (_name, wire, field) => {
    expect(toDocumentInfo(wire)).not.toHaveProperty(field);
  });

  it('keeps the field order and passes the OCR result and failure text on unchanged', () => {
    const ocr = { pages: [{ pageNumber: 1, width: 612, height: 792, angle: 0, lines: [] }] };
    const info = toDocumentInfo({
      refunded_at: null,
      document_id: 'd1',
      filename: 'a.pdf',
      status: 'failed',
      error_message: 'Not a drawing',
      ocr_data: ocr,
      download_url: 'https://x/p.pdf',
      original_download_url: 'https://x/o.pdf',
      pages: 2,
      created_at: '2026-12-19',
      unknown_key: 1,
    });
    expect(Object.keys(info)).toEqual([
      'documentId', 'filename', 'status', 'processingStage', 'fileSizeMb', 'pages', 'createdAt', 'error',
      'ocrData', 'downloadUrl', 'originalDownloadUrl', 'sheetNumber', 'sheetTitle', 'projectName',
      'fullProjectName', 'building', 'projectNumber', 'projectDate', 'extractionConfidence', 'extractionMethod',
      'reportedAt', 'refundedAt',
    ]);
    expect(info.ocrData).toBe(ocr);
    expect(info.error).toBe('Not a drawing');
  });
});

describe('status record', () => {
  it('fills missing values with null and carries the failure text from error', () => {
    expect(toDocumentStatus({ document_id: 'd1', status: 'failed', error: 'Unreadable', extraction_confidence: '0.5' }))
      .toEqual({
        documentId: 'd1',
        status: 'failed',
        processingStage: null,
        pages: null,
        sheetNumber: null,
        sheetTitle: null,
        extractionConfidence: 0.5,
        extractionMethod: null,
        reportedAt: null,
        refundedAt: null,
        error: 'Unreadable',
      });
    expect(toDocumentStatus({ document_id: 'd1', status: 'processing' })).not.toHaveProperty('error');
  });
});
