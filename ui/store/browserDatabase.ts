import type { Database, SqlJsStatic, SqlValue } from 'sql.js';
import type { DatabaseHandle, SqlParameter, SqlRow } from './databaseHandle';

export const SQL_WASM_URL = '/tamsel/sql-wasm.wasm';

/** Opens a fresh in-memory database; nothing of it outlives the page. */
export async function openBrowserDatabase(): Promise<DatabaseHandle> {
  const { default: initSqlJs } = await import('sql.js');
  const engine: SqlJsStatic = await initSqlJs({ locateFile: () => SQL_WASM_URL });
  return wrapSqlJsDatabase(new engine.Database());
}

/** The store numbers its parameters "$1", "$2"… in order; sql.js binds "?" by position. */
export function rewriteParameters(query: string): string {
  return query.replace(/\$\d+/g, '?');
}

function toSqlValue(value: SqlParameter): SqlValue {
  if (value === undefined) return null;
  if (typeof value === 'boolean') return value ? 1 : 0;
  return value;
}

export function wrapSqlJsDatabase(db: Database): DatabaseHandle {
  return {
    async execute(query, values = []) {
      db.run(rewriteParameters(query), values.map(toSqlValue));
      return { rowsAffected: db.getRowsModified() };
    },
    async select<T = SqlRow>(query: string, values: SqlParameter[] = []) {
      const statement = db.prepare(rewriteParameters(query));
      try {
        statement.bind(values.map(toSqlValue));
        const rows: T[] = [];
        while (statement.step()) rows.push(statement.getAsObject() as T);
        return rows;
      } finally {
        statement.free();
      }
    },
  };
}
