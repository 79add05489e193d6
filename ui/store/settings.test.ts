import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createTestDatabase, type TestDatabase } from './testDatabase';

const page = vi.hoisted(() => ({ handle: undefined as unknown, inShell: true }));
vi.mock('../foundation/environment', () => ({ isInShell: () => page.inShell }));
vi.mock('./hostDatabase', () => ({ openHostDatabase: async () => page.handle }));
vi.mock('./browserDatabase', () => ({ openBrowserDatabase: async () => page.handle }));

let db: TestDatabase;

async function newPage() {
  vi.resetModules();
  return import('./settings');
}

const appStateReads = (key: string) =>
  db.statements.filter((s) => s.query === 'SELECT value FROM app_state WHERE key = $1' && s.values[0] === key);

beforeEach(async () => {
  db = await createTestDatabase();
  page.handle = db.handle;
  localStorage.clear();
});

describe('inside the host', () => {
  beforeEach(() => {
    page.inShell = true;
  });

  it('moves a value left in local storage into the database, once', async () => {
    localStorage.setItem('lunvar_last_seen_version', '0.5.0');
    const { getSetting } = await newPage();
    expect(await getSetting('last_seen_version')).toBe('0.5.0');
    expect(localStorage.getItem('lunvar_last_seen_version')).toBeNull();
    expect(db.rows("SELECT value FROM app_state WHERE key = 'last_seen_version'")).toEqual([{ value: '0.5.0' }]);
    expect(await getSetting('last_seen_version')).toBe('0.5.0');
  });

  it.each([
    ['a stored value', '0.6.0'],
    ['a stored empty value', ''],
  ])('prefers %s over local storage and leaves local storage alone', async (_name, stored) => {
    localStorage.setItem('lunvar_last_seen_version', '0.5.0');
    const { getSetting, setSetting } = await newPage();
    await setSetting('last_seen_version', stored);
    expect(await getSetting('last_seen_version')).toBe(stored);
    expect(localStorage.getItem('lunvar_last_seen_version')).toBe('0.5.0');
  });

  it('shares one read among concurrent callers, and reads afresh afterwards', async () => {
    localStorage.setItem('lunvar_k', 'v');
    const { getSetting } = await newPage();
    const removeItem = vi.spyOn(localStorage, 'removeItem');
    const values = await Promise.all([getSetting('k'), getSetting('k'), getSetting('k')]);
    expect(values).toEqual(['v', 'v', 'v']);
    expect(appStateReads('k')).toHaveLength(1);
    expect(db.statements.filter((s) => s.query.startsWith('INSERT OR REPLACE INTO app_state') && s.values[0] === 'k')).toHaveLength(1);
    expect(removeItem).toHaveBeenCalledTimes(1);
    await getSetting('k');
    expect(appStateReads('k')).toHaveLength(2);
    removeItem.mockRestore();
  });

  it('keeps the local-storage value when moving it fails, for every caller and the next read', async () => {
    localStorage.setItem('lunvar_k', 'v');
    const { getSetting } = await newPage();
    await (await import('./sessionDatabase')).openSessionDatabase();
    const execute = db.handle.execute;
    db.handle.execute = (query, values) =>
      query.startsWith('INSERT OR REPLACE INTO app_state') ? Promise.reject(new Error('database is locked')) : execute(query, values);
    const reads = await Promise.allSettled([getSetting('k'), getSetting('k')]);
    expect(reads.map((r) => r.status)).toEqual(['rejected', 'rejected']);
    expect(localStorage.getItem('lunvar_k')).toBe('v');
    db.handle.execute = execute;
    expect(await getSetting('k')).toBe('v');
    expect(localStorage.getItem('lunvar_k')).toBeNull();
  });

  it('writes and removes in the database, clearing an old local-storage copy on removal', async () => {
    localStorage.setItem('lunvar_k', 'old');
    const { setSetting, removeSetting, getSetting } = await newPage();
    await setSetting('k', 'new');
    expect(localStorage.getItem('lunvar_k')).toBe('old');
    await removeSetting('k');
    expect(localStorage.getItem('lunvar_k')).toBeNull();
    expect(await getSetting('k')).toBeNull();
  });
});

describe('in a plain browser', () => {
  beforeEach(() => {
    page.inShell = false;
  });

  it('keeps settings in local storage, across a reload, without touching the database', async () => {
    const first = await newPage();
    await first.setSetting('last_seen_version', '0.6.1');
    expect(localStorage.getItem('lunvar_last_seen_version')).toBe('0.6.1');
    const second = await newPage();
    expect(await second.getSetting('last_seen_version')).toBe('0.6.1');
    await second.AppSettings.removeSetting('last_seen_version');
    expect(await second.getSetting('last_seen_version')).toBeNull();
    expect(db.statements).toEqual([]);
  });
});
