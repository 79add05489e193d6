import type { OcrResult } from '../service/wireRecords';
import { getDatabaseHandle, type DatabaseHandle } from './databaseHandle';

const PREPARATION = [
  `CREATE TABLE IF NOT EXISTS local_documents (
    id TEXT PRIMARY KEY,
    document_id TEXT,
    local_path TEXT NOT NULL,
    filename TEXT NOT NULL,
    size INTEGER,
    status TEXT NOT NULL DEFAULT 'queued',
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME
  )`,
  'CREATE INDEX IF NOT EXISTS idx_document_id ON local_documents(document_id)',
  `CREATE TABLE IF NOT EXISTS ocr_cache (
    document_id TEXT PRIMARY KEY,
    ocr_data TEXT NOT NULL,
    page_count INTEGER,
    cached_at DATETIME DEFAULT CURRENT_TIMESTAMP
  )`,
  `CREATE TABLE IF NOT EXISTS sheet_metadata (
    document_id TEXT PRIMARY KEY,
    sheet_number TEXT,
    sheet_title TEXT,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
  )`,
];

let prepared: Promise<DatabaseHandle> | null = null;

// The cache writes on the shared handle beside the session's write queue; SQLite's busy
// timeout orders the two. A failed preparation is tried again by the next call.
function cacheDatabase(): Promise<DatabaseHandle> {
  if (!prepared) {
    prepared = (async () => {
      const handle = await getDatabaseHandle();
      for (const statement of PREPARATION) await handle.execute(statement);
      return handle;
    })();
    prepared.catch(() => {
      prepared = null;
    });
  }
  return prepared;
}

export async function writeOcrCache(documentId: string, result: OcrResult): Promise<void> {
  const db = await cacheDatabase();
  // Older service answers may come without pages.
  const pages: unknown = result.pages;
  const pageCount = Array.isArray(pages) ? pages.length : 0;
  await db.execute(
    'INSERT OR REPLACE INTO ocr_cache (document_id, ocr_data, page_count, cached_at) ' +
      'VALUES ($1, $2, $3, CURRENT_TIMESTAMP)',
    [documentId, JSON.stringify(result), pageCount],
  );
}

/** The cached result, or null on a miss. A damaged entry is a miss, so it is fetched again. */
export async function readOcrCache(documentId: string): Promise<OcrResult | null> {
  const db = await cacheDatabase();
  const rows = await db.select<{ ocr_data: unknown }>('SELECT ocr_data FROM ocr_cache WHERE document_id = $1', [
    documentId,
  ]);
  if (rows.length === 0) return null;
  try {
    const value: unknown = JSON.parse(String(rows[0].ocr_data));
    if (typeof value === 'object' && value !== null && !Array.isArray(value)) return value as OcrResult;
  } catch {
    // treated as a miss below
  }
  console.warn(`[store] unreadable OCR cache entry for ${documentId}, ignoring it`);
  return null;
}
