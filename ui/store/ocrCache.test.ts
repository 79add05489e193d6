import { beforeEach, expect, it, vi } from 'vitest';
import type { OcrResult } from '../service/wireRecords';
import { createTestDatabase, type TestDatabase } from './testDatabase';

const page = vi.hoisted(() => ({ handle: undefined as unknown }));
vi.mock('./browserDatabase', () => ({ openBrowserDatabase: async () => page.handle }));

let db: TestDatabase;
let cache: typeof import('./ocrCache');

beforeEach(async () => {
  db = await createTestDatabase();
  page.handle = db.handle;
  vi.resetModules();
  cache = await import('./ocrCache');
});

const ocr = (text: string): OcrResult => ({
  pages: [{ pageNumber: 1, width: 612, height: 792, angle: 0, lines: [{ content: text, polygon: [0, 0, 1, 0, 1, 1, 0, 1] }] }],
});

it('misses an unknown document and returns what was written', async () => {
  expect(await cache.readOcrCache('doc')).toBeNull();
  await cache.writeOcrCache('doc', ocr('A-101'));
  expect(await cache.readOcrCache('doc')).toEqual(ocr('A-101'));
});

it('keeps one row per document, the later write winning, and counts pages', async () => {
  await cache.writeOcrCache('doc', ocr('first'));
  await cache.writeOcrCache('doc', ocr('second'));
  await cache.writeOcrCache('bare', {} as OcrResult);
  expect(db.rows('SELECT document_id, page_count FROM ocr_cache ORDER BY document_id')).toEqual([
    { document_id: 'bare', page_count: 0 },
    { document_id: 'doc', page_count: 1 },
  ]);
  expect(await cache.readOcrCache('doc')).toEqual(ocr('second'));
});

it('treats an entry that does not parse as a miss', async () => {
  await cache.writeOcrCache('doc', ocr('x'));
  db.exec("UPDATE ocr_cache SET ocr_data = '{\"pages\": [' WHERE document_id = 'doc'");
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  expect(await cache.readOcrCache('doc')).toBeNull();
  expect(warn).toHaveBeenCalledOnce();
  warn.mockRestore();
});

it('prepares its tables once, without the session open, for calls that arrive together', async () => {
  await Promise.all([cache.readOcrCache('a'), cache.readOcrCache('b'), cache.writeOcrCache('c', {} as OcrResult)]);
  expect(db.statements.filter((s) => s.query.includes('CREATE TABLE IF NOT EXISTS ocr_cache'))).toHaveLength(1);
  expect(db.statements.some((s) => s.query.includes('session_files') || s.query.startsWith('PRAGMA'))).toBe(false);
  expect(db.rows("SELECT name FROM sqlite_master WHERE type IN ('table', 'index') AND name NOT LIKE 'sqlite_%' ORDER BY name").map((r) => r.name)).toEqual([
    'idx_document_id', 'local_documents', 'ocr_cache', 'sheet_metadata',
  ]);
});

it('rejects the call whose preparation fails and prepares afresh on the next', async () => {
  db.exec('CREATE VIEW local_documents AS SELECT 1 AS document_id');
  await expect(cache.readOcrCache('a')).rejects.toThrow(/views may not be indexed/);
  db.exec('DROP VIEW local_documents');
  await cache.writeOcrCache('a', ocr('x'));
  expect(await cache.readOcrCache('a')).toEqual(ocr('x'));
});
