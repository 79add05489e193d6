import type { Database, SqlValue } from 'sql.js';
import type { DatabaseHandle, SqlParameter, SqlRow } from './databaseHandle';

/** The store numbers its parameters "$1", "$2"… in order; sql.js binds "?" by position. */
export function rewriteParameters(query: string): string {
  return query.replace(/\$\d+/g, '?');
}

function toSqlValue(value: SqlParameter): SqlValue {
  if (value === undefined) return null;
  if (typeof value === 'boolean') return value ? 1 : 0;
  return value;
}

/** A database handle over an in-page sql.js database. */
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
