// Test support: a fresh page over one sql.js database, with the host's bridge faked and the
// service client's calls stubbed. Test files route the store's database to it with
//   vi.mock('../store/hostDatabase', () => ({ openHostDatabase: async () => globalThis.__pipelineDatabase }));
import { afterEach, vi, type MockInstance } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../foundation/fakeBridge';
import type { ApiClient, DocumentInfo, DocumentStatus, UploadTicket } from '../service/api';
import type { DatabaseHandle } from '../store/databaseHandle';
import type { SessionFile } from '../store/sessionFiles';
import { createTestDatabase, type TestDatabase } from '../store/testDatabase';
import type { FileEntry, FileStoreState } from './fileStoreState';

declare global {
  // eslint-disable-next-line no-var
  var __pipelineDatabase: DatabaseHandle | undefined;
}

type Stub<K extends keyof ApiClient> = ApiClient[K] extends (...args: infer A) => infer R
  ? MockInstance<(...args: A) => R>
  : never;

export interface TestSession {
  db: TestDatabase;
  bridge: FakeBridge | null;
  store: typeof import('./fileStore').useFileStore;
  pipeline: typeof import('./index');
  events: typeof import('../service/usageEvents');
  service: {
    requestUploadUrl: Stub<'requestUploadUrl'>;
    confirmUpload: Stub<'confirmUpload'>;
    getDocumentStatuses: Stub<'getDocumentStatuses'>;
    getDocument: Stub<'getDocument'>;
    submitMetadata: Stub<'submitMetadata'>;
    postEvents: Stub<'postEvents'>;
  };
  state(): FileStoreState;
  file(id: string): FileEntry | undefined;
  /** The stored row of a file, as the store would read it back. */
  row(id: string): Record<string, unknown> | undefined;
  /** Stores rows and settings as an earlier run left them; call before `initialize`. */
  seed(rows: Array<Partial<SessionFile> & { id: string }>, settings?: Record<string, string>): Promise<void>;
  /** A new page over the same database: fresh modules and store, the old timers gone. */
  restart(): Promise<TestSession>;
}

export interface SessionOptions {
  inShell?: boolean;
  db?: TestDatabase;
}

let serial = 0;

// A store left running would go on polling through whatever the next test has stubbed, or
// through the real client once the stubs are restored.
const running: Array<TestSession['store']> = [];
afterEach(() => {
  for (const store of running.splice(0)) store.getState().dispose();
});

/** A status answer with only what the test cares about. */
export function statusAnswer(documentId: string, fields: Partial<DocumentStatus> = {}): DocumentStatus {
  return {
    documentId,
    status: 'processing',
    processingStage: null,
    pages: null,
    sheetNumber: null,
    sheetTitle: null,
    extractionConfidence: null,
    extractionMethod: null,
    reportedAt: null,
    refundedAt: null,
    ...fields,
  };
}

export function documentAnswer(documentId: string, fields: Partial<DocumentInfo> = {}): DocumentInfo {
  return { documentId, status: 'completed', ...fields } as DocumentInfo;
}

export async function openTestSession({ inShell = true, db: given }: SessionOptions = {}): Promise<TestSession> {
  const db = given ?? (await createTestDatabase());
  globalThis.__pipelineDatabase = db.handle;
  vi.resetModules();
  delete window.__WEFT__;
  const bridge = inShell
    ? installFakeBridge({
        file_size: 2 * 1024 * 1024,
        upload_file: null,
        'plugin:secret|get': null,
        'plugin:app|version': '0.6.1',
        'plugin:fs|exists': false,
        'plugin:fs|rename': null,
      })
    : null;

  const { api } = await import('../service/api');
  const service: TestSession['service'] = {
    requestUploadUrl: vi.spyOn(api, 'requestUploadUrl').mockImplementation(
      async (): Promise<UploadTicket> => ({
        documentId: `doc-${++serial}`,
        uploadUrl: 'https://bucket.localhost/u?sig=1',
        expiresAt: null,
      }),
    ),
    confirmUpload: vi.spyOn(api, 'confirmUpload').mockResolvedValue({}),
    getDocumentStatuses: vi.spyOn(api, 'getDocumentStatuses').mockResolvedValue([]),
    getDocument: vi.spyOn(api, 'getDocument').mockImplementation(async (id) => documentAnswer(id)),
    submitMetadata: vi.spyOn(api, 'submitMetadata').mockResolvedValue(undefined),
    postEvents: vi.spyOn(api, 'postEvents').mockResolvedValue(undefined),
  };
  const pipeline = await import('./index');
  const events = await import('../service/usageEvents');
  const store = pipeline.useFileStore;
  running.push(store);

  return {
    db,
    bridge,
    store,
    pipeline,
    events,
    service,
    state: () => store.getState(),
    file: (id) => store.getState().files.find((f) => f.id === id),
    row: (id) => db.rows(`SELECT * FROM session_files WHERE id = '${id.replace(/'/g, "''")}'`)[0],
    async seed(rows, settings = {}) {
      const { openSessionDatabase } = await import('../store/sessionDatabase');
      await openSessionDatabase();
      storeRows(db, rows);
      for (const [key, value] of Object.entries(settings)) {
        db.exec(`INSERT OR REPLACE INTO app_state (key, value) VALUES (${sqlValue(key)}, ${sqlValue(value)})`);
      }
    },
    restart: () => {
      store.getState().dispose();
      return openTestSession({ inShell, db });
    },
  };
}

const SQL_COLUMNS: Array<keyof SessionFile> = [
  'id', 'document_id', 'local_path', 'filename', 'sort_order', 'status', 'file_size', 'pages',
  'metadata', 'extraction_confidence', 'extraction_method', 'auto_fields', 'pinned_fields',
  'auto_accepted', 'renamed_at', 'original_filename', 'exported_path', 'exported_at', 'rotation',
  'exported_rotation',
];

function sqlValue(value: unknown): string {
  if (value === null || value === undefined) return 'NULL';
  if (typeof value === 'boolean') return value ? '1' : '0';
  if (typeof value === 'number') return String(value);
  const text = typeof value === 'string' ? value : JSON.stringify(value);
  return `'${text.replace(/'/g, "''")}'`;
}

/**
 * Stored rows as an earlier run left them (the session database must be open, so that its
 * table exists). Unnamed fields get the values of a completed, reviewed file.
 */
function storeRows(db: TestDatabase, rows: Array<Partial<SessionFile> & { id: string }>): void {
  rows.forEach((given, position) => {
    const row: Partial<SessionFile> = {
      filename: `${given.id}.pdf`,
      sort_order: position,
      status: 'completed',
      metadata: {},
      auto_fields: [],
      pinned_fields: [],
      auto_accepted: false,
      ...given,
    };
    const columns = SQL_COLUMNS.filter((c) => Object.hasOwn(row, c));
    db.exec(
      `INSERT INTO session_files (${columns.join(', ')}) VALUES (${columns.map((c) => sqlValue(row[c])).join(', ')})`,
    );
  });
}
