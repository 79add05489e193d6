import { expect, test } from 'vitest';
import { createFrameBatch } from './frameBatch';

function frames() {
  const queued = new Map<number, () => void>();
  let next = 1;
  return {
    schedule: (run: () => void) => (queued.set(next, run), next++),
    cancel: (id: number) => void queued.delete(id),
    paint() {
      const runs = [...queued.values()];
      queued.clear();
      runs.forEach((run) => run());
    },
    count: () => queued.size,
  };
}

test('many values in one frame hand on only the last, once', () => {
  const f = frames();
  const seen: string[] = [];
  const batch = createFrameBatch<string>((v) => seen.push(v), f.schedule, f.cancel);
  batch.push('a');
  batch.push('ab');
  batch.push('abc');
  expect(f.count()).toBe(1);
  expect(batch.pending()).toBe('abc');
  f.paint();
  expect(seen).toEqual(['abc']);
  expect(batch.pending()).toBeNull();
  f.paint();
  expect(seen).toEqual(['abc']);
});

test('a flush hands the waiting value on at once and drops its frame', () => {
  const f = frames();
  const seen: number[] = [];
  const batch = createFrameBatch<number>((v) => seen.push(v), f.schedule, f.cancel);
  batch.flush();
  expect(seen).toEqual([]);
  batch.push(1);
  batch.flush();
  expect(seen).toEqual([1]);
  expect(f.count()).toBe(0);
  batch.push(2);
  f.paint();
  expect(seen).toEqual([1, 2]);
});
