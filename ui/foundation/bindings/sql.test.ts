import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../fakeBridge';
import { Database } from './sql';

let bridge: FakeBridge | undefined;
afterEach(() => bridge?.uninstall());

describe('sql binding', () => {
  it('addresses every statement to the loaded database with positional values', async () => {
    bridge = installFakeBridge({
      'plugin:sql|load': (args) => args.db,
      'plugin:sql|execute': { rowsAffected: 1, lastInsertId: 4 },
      'plugin:sql|select': [{ id: 'a', n: 1 }],
      'plugin:sql|close': true,
    });
    const db = await Database.load('sqlite:lunvar.db');
    expect(await db.execute('UPDATE t SET n = $1 WHERE id = $2', [1, 'a'])).toEqual({ rowsAffected: 1, lastInsertId: 4 });
    expect(await db.select('SELECT * FROM t')).toEqual([{ id: 'a', n: 1 }]);
    expect(await db.close()).toBe(true);
    expect(bridge.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['plugin:sql|load', { db: 'sqlite:lunvar.db' }],
      ['plugin:sql|execute', { db: 'sqlite:lunvar.db', query: 'UPDATE t SET n = $1 WHERE id = $2', values: [1, 'a'] }],
      ['plugin:sql|select', { db: 'sqlite:lunvar.db', query: 'SELECT * FROM t', values: [] }],
      ['plugin:sql|close', { db: 'sqlite:lunvar.db' }],
    ]);
  });

  it("rejects with SQLite's own message", async () => {
    bridge = installFakeBridge({
      'plugin:sql|load': 'sqlite:lunvar.db',
      'plugin:sql|execute': () => {
        throw 'no such table: t';
      },
    });
    const db = await Database.load('sqlite:lunvar.db');
    await expect(db.execute('DELETE FROM t')).rejects.toBe('no such table: t');
  });
});
