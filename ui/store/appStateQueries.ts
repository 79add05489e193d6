import type { SqlConnection } from './databaseHandle';

// The app_state statements on a given connection, so the session database's preparation
// can use them before the connection is handed out.

export async function selectAppState(db: SqlConnection, key: string): Promise<string | null> {
  const rows = await db.select<{ value: unknown }>('SELECT value FROM app_state WHERE key = $1', [key]);
  const value = rows[0]?.value;
  return value === undefined || value === null ? null : String(value);
}

export async function replaceAppState(db: SqlConnection, key: string, value: string): Promise<void> {
  await db.execute('INSERT OR REPLACE INTO app_state (key, value) VALUES ($1, $2)', [key, value]);
}

export async function removeAppState(db: SqlConnection, key: string): Promise<void> {
  await db.execute('DELETE FROM app_state WHERE key = $1', [key]);
}
