import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createTestDatabase, type TestDatabase } from './testDatabase';

const page = vi.hoisted(() => ({ handle: undefined as unknown, loads: 0 }));
vi.mock('./browserDatabase', () => ({
  openBrowserDatabase: async () => {
    page.loads += 1;
    if (page.handle instanceof Error) throw page.handle;
    return page.handle;
  },
}));

let db: TestDatabase;

/** A new page over the same database file: module state starts afresh. */
async function newPage() {
  vi.resetModules();
  return import('./sessionDatabase');
}

async function open() {
  return (await newPage()).openSessionDatabase();
}

const columns = (table: string) => db.rows(`PRAGMA table_info(${table})`).map((c) => c.name);
const flag = () => db.rows("SELECT value FROM app_state WHERE key = 'migrated_from_project_files'")[0]?.value ?? null;

const FIRST_RELEASE_COLUMNS = [
  'id', 'document_id', 'local_path', 'filename', 'sort_order', 'status', 'file_size', 'pages',
  'metadata', 'ocr_data', 'extraction_confidence', 'extraction_method', 'auto_fields', 'saved_at',
  'created_at', 'updated_at',
];
const ADDED_COLUMNS = [
  'renamed_at', 'original_filename', 'exported_path', 'exported_at', 'rotation', 'exported_rotation',
  'reported_at', 'auto_accepted', 'refunded_at', 'pinned_fields', 'file_modified_at',
];

const LEGACY_TABLE = `CREATE TABLE project_files (
  id TEXT, document_id TEXT, local_path TEXT, filename TEXT, sort_order INTEGER, status TEXT,
  file_size INTEGER, pages INTEGER, metadata TEXT, ocr_data TEXT, extraction_confidence REAL,
  extraction_method TEXT, auto_fields TEXT, saved_at DATETIME, created_at DATETIME, updated_at DATETIME,
  project_id TEXT)`;

function addLegacyRow(id: string, filename: string, sortOrder: number) {
  db.exec(
    `INSERT INTO project_files (id, filename, sort_order, status, metadata, ocr_data, created_at, project_id)
     VALUES ('${id}', '${filename}', ${sortOrder}, 'completed', '{"sheet_number":"A-${sortOrder}"}', 'text', '2024-01-0${sortOrder + 1} 10:00:00', 'p')`,
  );
}

beforeEach(async () => {
  db = await createTestDatabase();
  page.handle = db.handle;
  page.loads = 0;
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('schema', () => {
  it('prepares a new database completely and marks the import as done', async () => {
    await open();
    expect(columns('session_files')).toEqual([
      'id', 'document_id', 'local_path', 'filename', 'sort_order', 'status', 'file_size', 'pages',
      'metadata', 'ocr_data', 'extraction_confidence', 'extraction_method', 'auto_fields', 'pinned_fields',
      'auto_accepted', 'saved_at', 'renamed_at', 'original_filename', 'exported_path', 'exported_at',
      'rotation', 'exported_rotation', 'reported_at', 'refunded_at', 'file_modified_at', 'created_at', 'updated_at',
    ]);
    expect(columns('app_state')).toEqual(['key', 'value']);
    expect(db.rows("SELECT tbl_name FROM sqlite_master WHERE name = 'idx_session_files_sort'")).toEqual([
      { tbl_name: 'session_files' },
    ]);
    expect(flag()).toBe('1');
    expect(db.statements.slice(0, 2).map((s) => s.query)).toEqual([
      'PRAGMA journal_mode = WAL',
      'PRAGMA busy_timeout = 5000',
    ]);
  });

  it('adds the later columns to an old table in order, and a second open changes nothing', async () => {
    db.exec(`CREATE TABLE session_files (${FIRST_RELEASE_COLUMNS.map((c) =>
      c === 'id' ? 'id TEXT PRIMARY KEY' : c === 'filename' ? 'filename TEXT NOT NULL' : c === 'sort_order' ? 'sort_order INTEGER NOT NULL' : c,
    ).join(', ')})`);
    db.exec("INSERT INTO session_files (id, filename, sort_order, created_at) VALUES ('old', 'a.pdf', 0, '2024-01-01 00:00:00')");

    await open();
    expect(columns('session_files')).toEqual([...FIRST_RELEASE_COLUMNS, ...ADDED_COLUMNS]);
    const [row] = db.rows("SELECT * FROM session_files WHERE id = 'old'");
    for (const column of ADDED_COLUMNS) expect(row[column]).toBeNull();
    const schema = db.rows('SELECT sql FROM sqlite_master ORDER BY name');

    const alters = db.statements.length;
    await open();
    expect(db.rows('SELECT sql FROM sqlite_master ORDER BY name')).toEqual(schema);
    expect(db.rows('SELECT * FROM session_files')).toEqual([row]);
    // The reopen still tries every added column; each fails because it exists and is ignored.
    expect(db.statements.slice(alters).filter((s) => s.query.startsWith('ALTER TABLE'))).toHaveLength(ADDED_COLUMNS.length);
  });

  it('prepares once for opens that arrive while the first is running', async () => {
    const { openSessionDatabase } = await newPage();
    const [a, b, c] = await Promise.all([openSessionDatabase(), openSessionDatabase(), openSessionDatabase()]);
    expect(b).toBe(a);
    expect(c).toBe(a);
    expect(db.statements.filter((s) => s.query.includes('CREATE TABLE IF NOT EXISTS session_files'))).toHaveLength(1);
    expect(db.statements.filter((s) => s.query.includes('COUNT(*)'))).toHaveLength(1);
    expect(await openSessionDatabase()).toBe(a);
  });

  it('fails the open when a CREATE fails, and lets the next open try again', async () => {
    db.exec('CREATE VIEW session_files AS SELECT 1 AS sort_order');
    const { openSessionDatabase } = await newPage();
    await expect(openSessionDatabase()).rejects.toThrow(/views may not be indexed/);
    db.exec('DROP VIEW session_files');
    await expect(openSessionDatabase()).resolves.toBeDefined();
    expect(columns('session_files')).toHaveLength(FIRST_RELEASE_COLUMNS.length + ADDED_COLUMNS.length);
  });

  it('fails every open of the page when the database cannot be loaded', async () => {
    page.handle = new Error('no engine');
    const { openSessionDatabase } = await newPage();
    await expect(openSessionDatabase()).rejects.toThrow('no engine');
    page.handle = db.handle;
    await expect(openSessionDatabase()).rejects.toThrow('no engine');
    expect(page.loads).toBe(1);
  });
});

describe('legacy import', () => {
  const sessionIds = () => db.rows('SELECT id FROM session_files ORDER BY sort_order, id').map((r) => r.id);

  it('copies the legacy rows in list order, skipping a repeated id', async () => {
    db.exec(LEGACY_TABLE);
    addLegacyRow('b', 'b.pdf', 1);
    addLegacyRow('a', 'a.pdf', 0);
    addLegacyRow('a', 'a-again.pdf', 2);
    await open();
    expect(db.rows('SELECT id, filename, sort_order, status, metadata, ocr_data, created_at, pinned_fields, auto_accepted FROM session_files ORDER BY sort_order')).toEqual([
      { id: 'a', filename: 'a.pdf', sort_order: 0, status: 'completed', metadata: '{"sheet_number":"A-0"}', ocr_data: 'text', created_at: '2024-01-01 10:00:00', pinned_fields: null, auto_accepted: null },
      { id: 'b', filename: 'b.pdf', sort_order: 1, status: 'completed', metadata: '{"sheet_number":"A-1"}', ocr_data: 'text', created_at: '2024-01-02 10:00:00', pinned_fields: null, auto_accepted: null },
    ]);
    expect(flag()).toBe('1');
  });

  it.each([
    {
      name: 'the flag is already set',
      setUp: () => {
        db.exec('CREATE TABLE app_state (key TEXT PRIMARY KEY, value TEXT)');
        db.exec("INSERT INTO app_state VALUES ('migrated_from_project_files', '1')");
      },
      ids: [],
    },
    {
      name: 'the session list already has rows',
      setUp: () => {
        db.exec('CREATE TABLE session_files (id TEXT PRIMARY KEY, filename TEXT NOT NULL, sort_order INTEGER NOT NULL)');
        db.exec("INSERT INTO session_files VALUES ('kept', 'k.pdf', 0)");
      },
      ids: ['kept'],
    },
  ])('copies nothing when $name', async ({ setUp, ids }) => {
    db.exec(LEGACY_TABLE);
    addLegacyRow('a', 'a.pdf', 0);
    setUp();
    await open();
    expect(sessionIds()).toEqual(ids);
    expect(flag()).toBe('1');
  });

  it('sets the flag when there is no legacy table', async () => {
    await open();
    expect(flag()).toBe('1');
    expect(db.statements.some((s) => s.query.includes('FROM project_files'))).toBe(false);
  });

  it('leaves nothing behind when the copy fails part-way, and finishes at the next open', async () => {
    db.exec(LEGACY_TABLE);
    for (const [i, id] of ['a', 'b', 'c'].entries()) addLegacyRow(id, `${id}.pdf`, i);
    await open(); // creates session_files so the trigger can be attached
    db.exec("DELETE FROM session_files; DELETE FROM app_state");
    db.exec("CREATE TRIGGER refuse_b BEFORE INSERT ON session_files WHEN NEW.id = 'b' BEGIN SELECT RAISE(ABORT, 'disk went away'); END");
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);

    await expect(open()).resolves.toBeDefined();
    expect(warn).toHaveBeenCalledWith('project_files migration skipped:', expect.objectContaining({ message: expect.stringContaining('disk went away') }));
    expect(sessionIds()).toEqual([]);
    expect(flag()).toBeNull();

    db.exec('DROP TRIGGER refuse_b');
    await open();
    expect(sessionIds()).toEqual(['a', 'b', 'c']);
    expect(flag()).toBe('1');
  });
});

describe('write queue', () => {
  it('rejects only the failing write; the writes queued behind it still run in order', async () => {
    const session = await open();
    const results = await Promise.allSettled([
      session.execute("INSERT INTO app_state VALUES ('a', '1')"),
      session.execute('INSERT INTO session_files (id, sort_order) VALUES ($1, $2)', ['x', 0]),
      session.execute("INSERT INTO app_state VALUES ('b', '2')"),
      session.execute("UPDATE app_state SET value = value || '+' WHERE key = 'a'"),
    ]);
    expect(results.map((r) => r.status)).toEqual(['fulfilled', 'rejected', 'fulfilled', 'fulfilled']);
    expect(String((results[1] as PromiseRejectedResult).reason)).toMatch(/NOT NULL constraint failed: session_files.filename/);
    expect(db.rows("SELECT key, value FROM app_state WHERE key IN ('a', 'b') ORDER BY key")).toEqual([
      { key: 'a', value: '1+' },
      { key: 'b', value: '2' },
    ]);
  });

  it('starts each write only after the one before it has settled', async () => {
    const { createWriteQueue } = await import('./writeQueue');
    const enqueue = createWriteQueue();
    const log: string[] = [];
    const step = (name: string, fail = false) => () =>
      new Promise<string>((resolve, reject) => {
        log.push(`start ${name}`);
        setTimeout(() => {
          log.push(`end ${name}`);
          if (fail) reject(new Error(name));
          else resolve(name);
        }, 5);
      });
    const outcomes = await Promise.allSettled([enqueue(step('a')), enqueue(step('b', true)), enqueue(step('c'))]);
    expect(log).toEqual(['start a', 'end a', 'start b', 'end b', 'start c', 'end c']);
    expect(outcomes.map((o) => o.status)).toEqual(['fulfilled', 'rejected', 'fulfilled']);
  });
});
