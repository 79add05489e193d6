import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { SessionFile, SessionFilePatch } from './sessionFiles';
import { createTestDatabase, type TestDatabase } from './testDatabase';

const page = vi.hoisted(() => ({ handle: undefined as unknown }));
vi.mock('./browserDatabase', () => ({
  openBrowserDatabase: async () => page.handle,
}));

let db: TestDatabase;
let store: typeof import('./sessionFiles') & typeof import('./appState');

beforeEach(async () => {
  db = await createTestDatabase();
  page.handle = db.handle;
  vi.resetModules();
  store = { ...(await import('./sessionFiles')), ...(await import('./appState')) };
});

const positions = () => db.rows('SELECT id, sort_order FROM session_files ORDER BY id').map((r) => [r.id, r.sort_order]);

describe('buildSessionFileUpdate', () => {
  it.each([
    { patch: {}, query: 'updated_at = CURRENT_TIMESTAMP WHERE id = $1', values: ['f'] },
    {
      patch: { metadata: { sheet_number: 'A-1' }, status: 'completed' },
      query: 'updated_at = CURRENT_TIMESTAMP, status = $1, metadata = $2 WHERE id = $3',
      values: ['completed', '{"sheet_number":"A-1"}', 'f'],
    },
    {
      patch: { filename: undefined, document_id: null, rotation: 0 },
      query: 'updated_at = CURRENT_TIMESTAMP, document_id = $1, rotation = $2 WHERE id = $3',
      values: [null, 0, 'f'],
    },
    {
      patch: { auto_accepted: false, auto_fields: ['sheet_title'], pinned_fields: [] },
      query: 'updated_at = CURRENT_TIMESTAMP, auto_fields = $1, pinned_fields = $2, auto_accepted = $3 WHERE id = $4',
      values: ['["sheet_title"]', '[]', 0, 'f'],
    },
    { patch: { auto_accepted: true }, query: 'updated_at = CURRENT_TIMESTAMP, auto_accepted = $1 WHERE id = $2', values: [1, 'f'] },
    {
      patch: { id: 'other', ocr_data: 'x', created_at: 'x', updated_at: 'x', upload_progress: 0.5, processing_stage: 'x', effective: {}, error: 'x' },
      query: 'updated_at = CURRENT_TIMESTAMP WHERE id = $1',
      values: ['f'],
    },
  ])('$query', ({ patch, query, values }) => {
    expect(store.buildSessionFileUpdate('f', patch as SessionFilePatch)).toEqual({ query: `UPDATE session_files SET ${query}`, values });
  });

  it('numbers every field once, in the fixed order, with the id last', () => {
    const fields = [
      'document_id', 'file_size', 'local_path', 'filename', 'status', 'pages', 'metadata',
      'extraction_confidence', 'extraction_method', 'auto_fields', 'pinned_fields', 'auto_accepted',
      'sort_order', 'saved_at', 'renamed_at', 'original_filename', 'exported_path', 'exported_at',
      'rotation', 'exported_rotation', 'reported_at', 'refunded_at',
    ];
    const patch = Object.fromEntries([...fields].reverse().map((f) => [f, null]));
    const { query, values } = store.buildSessionFileUpdate('f', patch);
    expect(query).toBe(
      `UPDATE session_files SET updated_at = CURRENT_TIMESTAMP, ${fields.map((f, i) => `${f} = $${i + 1}`).join(', ')} WHERE id = $23`,
    );
    expect(values).toHaveLength(23);
  });
});

describe('session file rows', () => {
  it('reads a new file back with its defaults', async () => {
    const file = await store.insertSessionFile('f1', 'A-101.pdf', '/plans/A-101.pdf', 2048);
    expect(file).toMatchObject({
      id: 'f1', filename: 'A-101.pdf', local_path: '/plans/A-101.pdf', file_size: 2048, sort_order: 0,
      status: 'pending', metadata: {}, auto_fields: [], pinned_fields: [], auto_accepted: false,
      document_id: null, rotation: null, updated_at: null, processing_stage: null, upload_progress: null,
    });
    expect(file.created_at).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  });

  it('appends after the highest position, leaving gaps from deletions', async () => {
    await store.insertSessionFile('a', 'a.pdf', null, null);
    expect((await store.insertSessionFile('b', 'b.pdf', null, null)).sort_order).toBe(1);
    await store.deleteSessionFiles(['a']);
    expect((await store.insertSessionFile('c', 'c.pdf', null, null)).sort_order).toBe(2);
  });

  it('gives inserts issued side by side distinct positions', async () => {
    const files = await Promise.all(['a', 'b', 'c'].map((id) => store.insertSessionFile(id, `${id}.pdf`, null, null)));
    expect(files.map((f) => f.sort_order).sort()).toEqual([0, 1, 2]);
  });

  it('adds a long list together, in its order, after the highest position', async () => {
    await store.insertSessionFile('gone', 'gone.pdf', null, null);
    await store.insertSessionFile('kept', 'kept.pdf', '/kept.pdf', 1);
    await store.deleteSessionFiles(['gone']);
    const many = Array.from({ length: 3000 }, (_, i) => ({ id: `n${i}`, filename: `${3000 - i}.pdf`, localPath: `/plans/ä ${i}.pdf` }));
    const added = await store.insertSessionFiles(many);
    expect(added.map((f) => [f.id, f.filename, f.local_path, f.sort_order])).toEqual(
      many.map((f, i) => [f.id, f.filename, f.localPath, i + 2]),
    );
    expect(added[0]).toMatchObject({ status: 'pending', metadata: {}, file_size: 0, auto_fields: [] });
    expect(await store.insertSessionFiles([])).toEqual([]);
  });

  it('adds none of a list when one of it is refused', async () => {
    await store.insertSessionFile('a', 'a.pdf', null, null);
    const list = [{ id: 'b', filename: 'b.pdf', localPath: null }, { id: 'a', filename: 'again.pdf', localPath: null }];
    await expect(store.insertSessionFiles(list)).rejects.toThrow(/UNIQUE constraint failed/);
    expect(db.rows('SELECT id, filename FROM session_files')).toEqual([{ id: 'a', filename: 'a.pdf' }]);
  });

  it('rejects a duplicate id and leaves the row as it was', async () => {
    await store.insertSessionFile('a', 'a.pdf', null, null);
    await expect(store.insertSessionFile('a', 'other.pdf', null, null)).rejects.toThrow(/UNIQUE constraint failed/);
    expect(db.rows('SELECT filename FROM session_files')).toEqual([{ filename: 'a.pdf' }]);
  });

  it('round-trips an update and leaves the columns it may not write alone', async () => {
    await store.insertSessionFile('f', 'a.pdf', '/a.pdf', 10);
    db.exec("UPDATE session_files SET ocr_data = 'legacy', created_at = '2024-01-01 00:00:00' WHERE id = 'f'");
    const patch = {
      document_id: 'doc-1', status: 'completed', pages: 3, metadata: { sheet_number: 'A-1', sheet_title: 'Plan' },
      extraction_confidence: 0.75, extraction_method: 'vision', auto_fields: ['sheet_title'], pinned_fields: ['sheet_number'],
      auto_accepted: true, renamed_at: '2025-03-01T10:00:00.000Z', original_filename: 'scan.pdf', rotation: 90,
      ocr_data: 'overwritten?', created_at: 'overwritten?', upload_progress: 0.5,
    } as Partial<SessionFile>;
    await store.updateSessionFile('f', patch);
    const [file] = await store.listSessionFiles();
    const { ocr_data: _o, created_at: _c, upload_progress: _u, ...stored } = patch;
    expect(file).toMatchObject({ ...stored, ocr_data: 'legacy', created_at: '2024-01-01 00:00:00', upload_progress: null });
    expect(file.updated_at).not.toBeNull();

    await store.updateSessionFile('f', { auto_accepted: false, rotation: null, metadata: undefined });
    const [again] = await store.listSessionFiles();
    expect(again).toMatchObject({ auto_accepted: false, rotation: null, metadata: stored.metadata });
  });

  it('reorders by list position, skipping unknown ids and keeping the others in place', async () => {
    for (const id of ['a', 'b', 'c', 'd']) await store.insertSessionFile(id, `${id}.pdf`, null, null);
    await store.reorderSessionFiles(['c', 'ghost', 'a', 'b']);
    expect(positions()).toEqual([['a', 2], ['b', 3], ['c', 0], ['d', 3]]);
  });

  it('stores a reorder of more rows than SQLite binds values in one statement, whole', async () => {
    await store.listSessionFiles();
    db.exec(`WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 32999)
             INSERT INTO session_files (id, filename, sort_order) SELECT printf('f%05d', i), 'x.pdf', i FROM n`);
    const ids = db.rows('SELECT id FROM session_files ORDER BY sort_order').map((r) => String(r.id));
    expect(ids).toHaveLength(33_000);
    db.statements.length = 0;
    const reversed = [...ids].reverse();
    await store.reorderSessionFiles(reversed);
    expect(db.statements.filter((st) => st.kind === 'execute')).toHaveLength(1);
    expect(db.rows('SELECT id FROM session_files ORDER BY sort_order').map((r) => r.id)).toEqual(reversed);
  });

  it('a reorder or removal that fails leaves every row as it was', async () => {
    for (const id of ['a', 'b', 'c']) await store.insertSessionFile(id, `${id}.pdf`, null, null);
    // Fails on the last row, after the first ones would have been written one by one.
    db.exec(`CREATE TRIGGER refuse BEFORE UPDATE OF sort_order ON session_files WHEN OLD.id = 'a'
             BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END`);
    db.exec(`CREATE TRIGGER keep BEFORE DELETE ON session_files WHEN OLD.id = 'c'
             BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END`);
    await expect(store.reorderSessionFiles(['c', 'b', 'a'])).rejects.toThrow('disk I/O error');
    await expect(store.deleteSessionFiles(['a', 'b', 'c'])).rejects.toThrow('disk I/O error');
    expect(positions()).toEqual([['a', 0], ['b', 1], ['c', 2]]);
  });

  it('lists in a stable order when positions tie', async () => {
    db.exec(`CREATE TABLE session_files (id TEXT PRIMARY KEY, filename TEXT NOT NULL, sort_order INTEGER NOT NULL, created_at DATETIME)`);
    db.exec(`INSERT INTO session_files VALUES
      ('z', 'z.pdf', 1, '2024-01-01 00:00:00'), ('y', 'y.pdf', 1, '2024-01-01 00:00:00'),
      ('x', 'x.pdf', 1, '2023-12-31 00:00:00'), ('w', 'w.pdf', 0, '2025-01-01 00:00:00')`);
    expect((await store.listSessionFiles()).map((f) => f.id)).toEqual(['w', 'x', 'y', 'z']);
  });

  it('loads a row whose JSON columns are damaged with those columns emptied', async () => {
    await store.insertSessionFile('good', 'g.pdf', null, null);
    await store.insertSessionFile('bad', 'b.pdf', null, null);
    db.exec(`UPDATE session_files SET metadata = '{not json', auto_fields = '{"a":1}', pinned_fields = '[1]', auto_accepted = 2 WHERE id = 'bad'`);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const files = await store.listSessionFiles();
    expect(files.map((f) => f.id)).toEqual(['good', 'bad']);
    expect(files[1]).toMatchObject({ metadata: {}, auto_fields: [], pinned_fields: [], auto_accepted: true });
    expect(warn).toHaveBeenCalledTimes(3);
    warn.mockRestore();
  });

  it('drops only the members of stored fields that are not text', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const file = store.toSessionFile({
      id: 'f', filename: 'a.pdf', sort_order: 0, status: 'completed',
      metadata: '{"sheet_number":"A1","pages":3,"sheet_title":null}',
    });
    expect(file.metadata).toEqual({ sheet_number: 'A1' });
    warn.mockRestore();
  });

  it('loads a status it does not know as failed, saying which it was', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const row = { id: 'f', filename: 'a.pdf', sort_order: 0 };
    expect(store.toSessionFile({ ...row, status: 'ocr_done' })).toMatchObject({
      status: 'failed',
      error: 'Unknown stored status "ocr_done"',
    });
    for (const status of ['pending', 'uploading', 'processing', 'completed', 'failed']) {
      expect(store.toSessionFile({ ...row, status })).not.toHaveProperty('error');
    }
    expect(warn).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });

  it('names the columns a patch may hold', () => {
    // @ts-expect-error a misspelt column is a compile error
    store.buildSessionFileUpdate('f', { sheet_nubmer: 'A-1' });
    // @ts-expect-error a status outside the union is a compile error
    store.buildSessionFileUpdate('f', { status: 'done' });
  });

  it('treats missing later columns and NULL flags as empty', () => {
    const file = store.toSessionFile({ id: 'f', filename: 'a.pdf', sort_order: 0, status: 'pending', metadata: null, auto_accepted: null });
    expect(file).toMatchObject({ metadata: {}, auto_fields: [], auto_accepted: false, renamed_at: null, refunded_at: null, rotation: null });
  });
});

describe('isReadyToRename', () => {
  const ready: SessionFile = {
      id: 'f', document_id: 'd', local_path: '/a.pdf', filename: 'a.pdf', sort_order: 0, status: 'completed',
      file_size: 1, pages: 1, metadata: { sheet_number: 'A-1' }, ocr_data: null, extraction_confidence: null,
      extraction_method: 'vision', auto_fields: [], pinned_fields: [], auto_accepted: false, saved_at: null,
      renamed_at: null, original_filename: null, exported_path: null, exported_at: null, rotation: null,
      exported_rotation: null, reported_at: null, refunded_at: null, file_modified_at: null, created_at: '', updated_at: null,
      processing_stage: null, upload_progress: null,
  };
  it.each([
    ['a completed, reviewed file with a value and a path', {}, true],
    ['still processing', { status: 'processing' }, false],
    ['fields not yet reviewed', { auto_fields: ['sheet_number'] }, false],
    ['only blank values', { metadata: { sheet_number: ' \t', sheet_title: '' } }, false],
    ['no fields', { metadata: {} }, false],
    ['no local path', { local_path: null }, false],
    ['an empty local path', { local_path: '' }, false],
  ])('%s', (_name, change, expected) => {
    expect(store.isReadyToRename({ ...ready, ...change } as SessionFile)).toBe(expected);
  });
});

describe('app state', () => {
  it('reads null for an unknown key, keeps one row per key and deletes it', async () => {
    expect(await store.getAppState('output_directory')).toBeNull();
    await store.setAppState('output_directory', '/a');
    await store.setAppState('output_directory', '/b');
    expect(db.rows("SELECT value FROM app_state WHERE key = 'output_directory'")).toEqual([{ value: '/b' }]);
    expect(await store.getAppState('output_directory')).toBe('/b');
    await store.deleteAppState('output_directory');
    expect(await store.getAppState('output_directory')).toBeNull();
  });
});
