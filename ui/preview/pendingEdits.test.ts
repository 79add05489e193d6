import { describe, expect, test, vi } from 'vitest';
import { createPendingEdits } from './pendingEdits';

/** A clock the test moves by hand, and a store whose answers it releases. */
function setup() {
  let now = 0;
  let timers: Array<{ at: number; run: () => void; handle: number }> = [];
  let next = 0;
  const clock = {
    setTimeout: (run: () => void, ms: number) => {
      timers.push({ at: now + ms, run, handle: ++next });
      return next;
    },
    clearTimeout: (handle: unknown) => {
      timers = timers.filter((t) => t.handle !== handle);
    },
  };
  const advance = (ms: number) => {
    now += ms;
    for (const t of timers.filter((x) => x.at <= now)) {
      timers = timers.filter((x) => x !== t);
      t.run();
    }
  };
  const commits: Array<[string, string, string]> = [];
  const answers: Array<() => void> = [];
  const failures: unknown[] = [];
  const edits = createPendingEdits({
    clock,
    delayMs: 400,
    commit: (fileId, key, value) => {
      commits.push([fileId, key, value]);
      return new Promise<void>((resolve) => answers.push(resolve));
    },
    onError: (err) => failures.push(err),
  });
  const answerAll = async () => {
    answers.splice(0).forEach((resolve) => resolve());
    await new Promise((r) => setTimeout(r, 0));
  };
  return { edits, advance, commits, answerAll, failures };
}

describe('edits on their way to the store, moment by moment', () => {
  type Moment = (t: ReturnType<typeof setup>) => void;
  const typeAt = (key: string, value: string, wait = 0): Moment => (t) => {
    t.edits.type(key, value);
    t.advance(wait);
  };
  test.each<[string, Moment[], Array<[string, string, string]>]>([
    ['typing waits for 400 ms of rest', [typeAt('sheet_number', 'A', 399)], []],
    ['then commits the latest edit of each field', [typeAt('sheet_number', 'A', 100), typeAt('sheet_number', 'A-1', 100), typeAt('sheet_title', 'PLAN', 400)], [
      ['A', 'sheet_number', 'A-1'],
      ['A', 'sheet_title', 'PLAN'],
    ]],
    ['a change of file commits what waits to the file it was typed in', [typeAt('sheet_number', 'A-9', 10), (t) => t.edits.show('B'), (t) => t.advance(1000)], [
      ['A', 'sheet_number', 'A-9'],
    ]],
    ['a capture goes at once and drops a waiting edit of its field', [typeAt('sheet_number', 'A-', 10), (t) => t.edits.sendNow('sheet_number', 'A-101'), (t) => t.advance(1000)], [
      ['A', 'sheet_number', 'A-101'],
    ]],
    ['commit all sends only values that differ from the store', [
      typeAt('sheet_title', 'PLAN', 10),
      (t) => t.edits.commitAll({ sheet_number: 'A-1', sheet_title: 'PLAN' }, { sheet_number: 'A-1' }),
      (t) => t.advance(1000),
    ], [['A', 'sheet_title', 'PLAN']]],
    ['commit all does not send again a value already on its way', [
      (t) => t.edits.sendNow('sheet_number', 'A-2'),
      (t) => t.edits.commitAll({ sheet_number: 'A-2', sheet_title: '' }, { sheet_number: 'A-1' }),
    ], [['A', 'sheet_number', 'A-2']]],
  ])('%s', (_, moments, want) => {
    const t = setup();
    t.edits.show('A');
    for (const moment of moments) moment(t);
    expect(t.commits).toEqual(want);
  });
});

describe('which fields a stored copy must not replace', () => {
  test('a waiting edit, and a newer value on its way while an older copy arrives', async () => {
    const t = setup();
    t.edits.show('A');
    t.edits.type('sheet_number', 'A-10');
    t.advance(400);
    t.edits.type('sheet_number', 'A-101');
    expect([...t.edits.held({ sheet_number: 'A-1' })]).toEqual(['sheet_number']);
    t.advance(400);
    // The first commit's copy, after the second commit was sent.
    expect([...t.edits.held({ sheet_number: 'A-10' })]).toEqual(['sheet_number']);
    // The copy of what was sent last: nothing held any more.
    expect([...t.edits.held({ sheet_number: 'A-101' })]).toEqual([]);
  });

  test('once the store has answered, or failed, its copy is followed again', async () => {
    const t = setup();
    t.edits.show('A');
    t.edits.sendNow('sheet_title', 'PLAN');
    expect([...t.edits.held({})]).toEqual(['sheet_title']);
    await t.answerAll();
    expect([...t.edits.held({ sheet_title: 'RULED PLAN' })]).toEqual([]);
  });

  test('values on their way belong to the file shown when they were sent', () => {
    const t = setup();
    t.edits.show('A');
    t.edits.sendNow('sheet_number', 'A-1');
    t.edits.show('B');
    expect([...t.edits.held({ sheet_number: 'B-7' })]).toEqual([]);
  });
});

describe('flush', () => {
  test('commits what waits and settles when every commit has, failed ones included', async () => {
    const t = setup();
    t.edits.show('A');
    t.edits.sendNow('sheet_title', 'PLAN');
    t.edits.type('sheet_number', 'A-1');
    let settled = false;
    const flushed = t.edits.flush().then(() => (settled = true));
    expect(t.commits.map((c) => c[2])).toEqual(['PLAN', 'A-1']);
    await new Promise((r) => setTimeout(r, 0));
    expect(settled).toBe(false);
    await t.answerAll();
    await flushed;
    expect(settled).toBe(true);
  });

  test('a commit that throws is reported and does not stop the others', async () => {
    const failures: unknown[] = [];
    const commit = vi.fn((_f: string, key: string) => {
      if (key === 'sheet_number') throw new Error('locked');
    });
    const edits = createPendingEdits({ clock: { setTimeout: () => 0, clearTimeout: () => {} }, delayMs: 400, commit, onError: (e) => failures.push(e) });
    edits.show('A');
    edits.commitAll({ sheet_number: 'A-1', sheet_title: 'PLAN' }, {});
    await edits.flush();
    expect(commit).toHaveBeenCalledTimes(2);
    expect(failures).toHaveLength(1);
  });
});
