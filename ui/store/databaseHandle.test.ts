import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { afterEach, describe, expect, it, vi } from 'vitest';

// The page gets sql.js's browser build, which fetches its wasm; Node's build would read a file.
vi.mock('sql.js', async () => {
  const browserBuild = await vi.importActual<typeof import('sql.js')>('sql.js/dist/sql-wasm-browser.js');
  return { default: browserBuild.default };
});

async function newPage() {
  vi.resetModules();
  return import('./databaseHandle');
}

afterEach(() => {
  delete window.__WEFT__;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('in a plain browser', () => {
  it('loads the engine once from the app\'s own assets and starts empty', async () => {
    const wasm = readFileSync(createRequire(import.meta.url).resolve('sql.js/dist/sql-wasm.wasm'));
    const fetch = vi.fn(async () => new Response(wasm, { headers: { 'Content-Type': 'application/wasm' } }));
    vi.stubGlobal('fetch', fetch);
    // happy-dom's Response is not one Node's streaming compiler takes, so the engine says so
    // and fetches again for the buffered path; a browser fetches once.
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { getDatabaseHandle } = await newPage();
    const [a, b] = await Promise.all([getDatabaseHandle(), getDatabaseHandle()]);
    expect(b).toBe(a);
    expect(new Set(fetch.mock.calls.map((call) => String((call as unknown[])[0])))).toEqual(new Set(['/tamsel/sql-wasm.wasm']));
    expect(await a.select("SELECT name FROM sqlite_master WHERE type = 'table'")).toEqual([]);
  });
});

describe('inside the host', () => {
  it('loads "sqlite:lunvar.db" through the SQL service and carries each statement to it', async () => {
    const calls: [string, unknown][] = [];
    const replies: Record<string, unknown> = {
      'plugin:sql|load': 'sqlite:lunvar.db',
      'plugin:sql|execute': { rowsAffected: 1, lastInsertId: 7 },
      'plugin:sql|select': [{ n: 1 }],
    };
    window.__WEFT__ = {
      invoke: async (cmd, args) => {
        calls.push([cmd, args]);
        return replies[cmd];
      },
      listen: () => 0,
      unlisten: () => undefined,
    };
    const { getDatabaseHandle } = await newPage();
    const db = await getDatabaseHandle();
    expect(await db.execute('INSERT INTO t VALUES ($1, $2, $3)', ['a', undefined, true])).toEqual({ rowsAffected: 1 });
    expect(await db.select('SELECT COUNT(*) AS n FROM t')).toEqual([{ n: 1 }]);
    expect(calls).toEqual([
      ['plugin:sql|load', { db: 'sqlite:lunvar.db' }],
      ['plugin:sql|execute', { db: 'sqlite:lunvar.db', query: 'INSERT INTO t VALUES ($1, $2, $3)', values: ['a', null, true] }],
      ['plugin:sql|select', { db: 'sqlite:lunvar.db', query: 'SELECT COUNT(*) AS n FROM t', values: [] }],
    ]);
  });

  it('keeps a refused load for the rest of the page', async () => {
    const invoke = vi.fn(async () => {
      throw 'sql.load not allowed';
    });
    window.__WEFT__ = { invoke, listen: () => 0, unlisten: () => undefined };
    const { getDatabaseHandle } = await newPage();
    await expect(getDatabaseHandle()).rejects.toBe('sql.load not allowed');
    await expect(getDatabaseHandle()).rejects.toBe('sql.load not allowed');
    expect(invoke).toHaveBeenCalledOnce();
  });
});
