// Test support: a real SQLite engine (sql.js) running in Node, and "pages" that start with
// fresh module state over one database, the way a restart of the host finds its file.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import initSqlJs, { type Database, type SqlJsStatic } from 'sql.js';
import { wrapSqlJsDatabase } from './sqlJsHandle';
import type { DatabaseHandle, SqlParameter } from './databaseHandle';

let engine: Promise<SqlJsStatic> | undefined;

function sqlEngine(): Promise<SqlJsStatic> {
  const wasm = readFileSync(createRequire(import.meta.url).resolve('sql.js/dist/sql-wasm.wasm'));
  engine ??= initSqlJs({ wasmBinary: wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength) });
  return engine;
}

export interface TestDatabase {
  raw: Database;
  /** The handle the store sees; its calls are recorded in `statements`. */
  handle: DatabaseHandle;
  statements: { kind: 'execute' | 'select'; query: string; values: SqlParameter[] }[];
  /** Runs SQL directly, outside the store, for setting up and inspecting. */
  exec(sql: string): void;
  rows(sql: string): Record<string, unknown>[];
}

export async function createTestDatabase(): Promise<TestDatabase> {
  const raw = new (await sqlEngine()).Database();
  const inner = wrapSqlJsDatabase(raw);
  const statements: TestDatabase['statements'] = [];
  const handle: DatabaseHandle = {
    execute(query, values = []) {
      statements.push({ kind: 'execute', query, values });
      return inner.execute(query, values);
    },
    select(query, values = []) {
      statements.push({ kind: 'select', query, values });
      return inner.select(query, values);
    },
  };
  return {
    raw,
    handle,
    statements,
    exec: (sql) => raw.exec(sql),
    rows(sql) {
      const [result] = raw.exec(sql);
      if (!result) return [];
      return result.values.map((row) => Object.fromEntries(result.columns.map((c, i) => [c, row[i]])));
    },
  };
}
