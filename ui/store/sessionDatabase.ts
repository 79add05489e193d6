import { replaceAppState, selectAppState } from './appStateQueries';
import { getDatabaseHandle, type DatabaseHandle, type SqlConnection } from './databaseHandle';
import { createWriteQueue } from './writeQueue';

/** The prepared session connection: reads go straight to the database, writes through one queue. */
export type SessionDatabase = SqlConnection;

export const MIGRATED_FLAG = 'migrated_from_project_files';

const CREATE_SESSION_FILES = `CREATE TABLE IF NOT EXISTS session_files (
  id TEXT PRIMARY KEY,
  document_id TEXT,
  local_path TEXT,
  filename TEXT NOT NULL,
  sort_order INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  file_size INTEGER,
  pages INTEGER,
  metadata TEXT,
  ocr_data TEXT,
  extraction_confidence REAL,
  extraction_method TEXT,
  auto_fields TEXT,
  pinned_fields TEXT,
  auto_accepted INTEGER,
  saved_at DATETIME,
  renamed_at DATETIME,
  original_filename TEXT,
  exported_path TEXT,
  exported_at DATETIME,
  rotation INTEGER,
  exported_rotation INTEGER,
  reported_at DATETIME,
  refunded_at DATETIME,
  file_modified_at INTEGER,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME
)`;

// Columns added after the first release, oldest first. Each fails harmlessly when present.
const ADDED_COLUMNS = [
  'renamed_at DATETIME',
  'original_filename TEXT',
  'exported_path TEXT',
  'exported_at DATETIME',
  'rotation INTEGER',
  'exported_rotation INTEGER',
  'reported_at DATETIME',
  'auto_accepted INTEGER',
  'refunded_at DATETIME',
  'pinned_fields TEXT',
  'file_modified_at INTEGER',
];

const CREATE_SORT_INDEX = 'CREATE INDEX IF NOT EXISTS idx_session_files_sort ON session_files(sort_order)';
const CREATE_APP_STATE = 'CREATE TABLE IF NOT EXISTS app_state (key TEXT PRIMARY KEY, value TEXT)';

const LEGACY_COLUMNS = [
  'id', 'document_id', 'local_path', 'filename', 'sort_order', 'status', 'file_size', 'pages',
  'metadata', 'ocr_data', 'extraction_confidence', 'extraction_method', 'auto_fields', 'saved_at',
  'created_at', 'updated_at',
].join(', ');

let session: Promise<SessionDatabase> | null = null;

/**
 * Opens and prepares the session database on the first call; later and concurrent callers
 * get the same connection. A preparation that failed is tried again by the next call.
 */
export function openSessionDatabase(): Promise<SessionDatabase> {
  if (!session) {
    session = prepareSessionDatabase();
    session.catch(() => {
      session = null;
    });
  }
  return session;
}

async function prepareSessionDatabase(): Promise<SessionDatabase> {
  const handle = await getDatabaseHandle();
  await handle.execute('PRAGMA journal_mode = WAL').catch(() => undefined);
  await handle.execute('PRAGMA busy_timeout = 5000').catch(() => undefined);

  const db = createSessionDatabase(handle);
  await db.execute(CREATE_SESSION_FILES);
  for (const column of ADDED_COLUMNS) {
    await db.execute(`ALTER TABLE session_files ADD COLUMN ${column}`).catch(() => undefined);
  }
  await db.execute(CREATE_SORT_INDEX);
  await db.execute(CREATE_APP_STATE);
  await importProjectFiles(db);
  return db;
}

function createSessionDatabase(handle: DatabaseHandle): SessionDatabase {
  const enqueue = createWriteQueue();
  return {
    execute: (query, values) => enqueue(() => handle.execute(query, values)),
    select: (query, values) => handle.select(query, values),
  };
}

/**
 * Copies the older `project_files` table into an empty `session_files`, once per database.
 * All rows go in one statement, so a failure leaves nothing half-copied and the next open
 * tries again.
 */
export async function importProjectFiles(db: SessionDatabase): Promise<void> {
  try {
    if (await selectAppState(db, MIGRATED_FLAG)) return;

    const counted = await db.select<{ n: unknown }>('SELECT COUNT(*) as n FROM session_files');
    if (Number(counted[0]?.n ?? 0) > 0) {
      await replaceAppState(db, MIGRATED_FLAG, '1');
      return;
    }

    const legacy = await db.select(
      "SELECT name FROM sqlite_master WHERE type='table' AND name='project_files'",
    );
    if (legacy.length > 0) {
      await db.execute(
        `INSERT OR IGNORE INTO session_files (${LEGACY_COLUMNS}) ` +
          `SELECT ${LEGACY_COLUMNS} FROM project_files ORDER BY sort_order ASC`,
      );
    }
    await replaceAppState(db, MIGRATED_FLAG, '1');
  } catch (error) {
    console.warn('project_files migration skipped:', error);
  }
}
