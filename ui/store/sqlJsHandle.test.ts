import { expect, it, vi } from 'vitest';
import { createTestDatabase } from './testDatabase';
import { wrapSqlJsDatabase } from './sqlJsHandle';

it('binds "$n" parameters by position and returns rows typed by what they hold', async () => {
  const { raw } = await createTestDatabase();
  const db = wrapSqlJsDatabase(raw);
  await db.execute('CREATE TABLE t (a, b, c, d, e)');
  const { rowsAffected } = await db.execute('INSERT INTO t VALUES ($1, $2, $3, $4, $5), ($6, $7, $8, $9, $10)', [
    1, 2.5, 'x', null, true, undefined, false, '$1', 0, 'y',
  ]);
  expect(rowsAffected).toBe(2);
  expect(await db.select('SELECT * FROM t WHERE c = $1', ['$1'])).toEqual([{ a: null, b: 0, c: '$1', d: 0, e: 'y' }]);
  expect(await db.select('SELECT COUNT(*) AS n, MAX(b) AS m FROM t')).toEqual([{ n: 2, m: 2.5 }]);
  expect(await db.execute('DELETE FROM t WHERE a = $1', [1])).toEqual({ rowsAffected: 1 });
});

it('releases a statement whose stepping fails', async () => {
  const { raw } = await createTestDatabase();
  const prepare = raw.prepare.bind(raw);
  const freed = vi.fn();
  raw.prepare = (sql) => {
    const statement = prepare(sql);
    const free = statement.free.bind(statement);
    statement.free = () => {
      freed();
      return free();
    };
    return statement;
  };
  const db = wrapSqlJsDatabase(raw);
  await expect(db.select("SELECT json('{broken')")).rejects.toThrow(/malformed JSON/);
  expect(freed).toHaveBeenCalledOnce();
});
