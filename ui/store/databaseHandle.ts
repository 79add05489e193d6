import { isInShell } from '../foundation/environment';

/** A bound value; undefined binds as NULL. The store binds no blobs. */
export type SqlParameter = string | number | boolean | null | undefined;
export type SqlRow = Record<string, unknown>;

export interface ExecuteResult {
  rowsAffected: number;
}

/** What the store needs of a database: run a statement, or read rows keyed by column name. */
export interface SqlConnection {
  execute(query: string, values?: SqlParameter[]): Promise<ExecuteResult>;
  select<T = SqlRow>(query: string, values?: SqlParameter[]): Promise<T[]>;
}

/** The page's one opened database, shared by the session connection and the OCR cache. */
export type DatabaseHandle = SqlConnection;

let handle: Promise<DatabaseHandle> | null = null;

/**
 * Loads the database on first use and hands every caller the same handle. A failed load is
 * kept: the page goes on without a database rather than retrying a refused service.
 */
export function getDatabaseHandle(): Promise<DatabaseHandle> {
  handle ??= openDatabaseHandle();
  return handle;
}

async function openDatabaseHandle(): Promise<DatabaseHandle> {
  if (isInShell()) {
    const { openHostDatabase } = await import('./hostDatabase');
    return openHostDatabase();
  }
  const { openBrowserDatabase } = await import('./browserDatabase');
  return openBrowserDatabase();
}
