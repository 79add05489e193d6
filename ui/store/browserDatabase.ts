import type { SqlJsStatic } from 'sql.js';
import type { DatabaseHandle } from './databaseHandle';
import { wrapSqlJsDatabase } from './sqlJsHandle';

export const SQL_WASM_URL = '/tamsel/sql-wasm.wasm';

/** Opens a fresh in-memory database; nothing of it outlives the page. */
export async function openBrowserDatabase(): Promise<DatabaseHandle> {
  const { default: initSqlJs } = await import('sql.js');
  const engine: SqlJsStatic = await initSqlJs({ locateFile: () => SQL_WASM_URL });
  return wrapSqlJsDatabase(new engine.Database());
}
