// The shell's SQLite service. Parameters are written "$1", "$2"... and bound by position.
import { invoke } from '../bridge';

export type SqlValue = string | number | boolean | null | number[];

export interface QueryResult {
  rowsAffected: number;
  lastInsertId: number;
}

export class Database {
  private constructor(readonly path: string) {}

  /** Opens (creating when missing) the database the host keeps under this name. */
  static async load(path: string): Promise<Database> {
    const db = await invoke<string>('plugin:sql|load', { db: path });
    return new Database(db);
  }

  execute(query: string, values: SqlValue[] = []): Promise<QueryResult> {
    return invoke<QueryResult>('plugin:sql|execute', { db: this.path, query, values });
  }

  select<T = Record<string, unknown>>(query: string, values: SqlValue[] = []): Promise<T[]> {
    return invoke<T[]>('plugin:sql|select', { db: this.path, query, values });
  }

  close(): Promise<boolean> {
    return invoke<boolean>('plugin:sql|close', { db: this.path });
  }
}
