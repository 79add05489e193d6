import { loadBinding } from '../foundation/loadBinding';
import type { DatabaseHandle, SqlParameter, SqlRow } from './databaseHandle';

export const DATABASE_URL = 'sqlite:lunvar.db';

const toHostValue = (value: SqlParameter) => (value === undefined ? null : value);

/** The database file the host's SQL service keeps in the configuration directory. */
export async function openHostDatabase(): Promise<DatabaseHandle> {
  const { Database } = await loadBinding('sql');
  const db = await Database.load(DATABASE_URL);
  return {
    async execute(query, values = []) {
      const { rowsAffected } = await db.execute(query, values.map(toHostValue));
      return { rowsAffected };
    },
    select: <T = SqlRow>(query: string, values: SqlParameter[] = []) => db.select<T>(query, values.map(toHostValue)),
  };
}
