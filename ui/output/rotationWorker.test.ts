import { afterEach, describe, expect, it, vi } from 'vitest';
import { WORKER_IDLE_MS } from '../foundation/workerJobs';
import { createRotationWorker } from './rotationWorker';
import type { RotationJob, RotationReply } from './rotationWorker';

/** A stand-in worker that holds its jobs until the test answers them. */
function fakeWorkers() {
  const started: Array<{
    jobs: RotationJob[];
    moved: Transferable[][];
    terminated: boolean;
    answer(reply: RotationReply): void;
    crash(message: string): void;
  }> = [];
  const factory = () => {
    const worker = {
      onmessage: null as ((event: { data: RotationReply }) => void) | null,
      onerror: null as ((event: { message: string; preventDefault(): void }) => void) | null,
      onmessageerror: null,
      postMessage: (job: RotationJob, transfer: Transferable[] = []) => {
        entry.jobs.push(job);
        entry.moved.push(transfer);
      },
      terminate: () => void (entry.terminated = true),
    };
    const entry = {
      jobs: [] as RotationJob[],
      moved: [] as Transferable[][],
      terminated: false,
      answer: (reply: RotationReply) => worker.onmessage?.({ data: reply }),
      crash: (message: string) => worker.onerror?.({ message, preventDefault() {} }),
    };
    started.push(entry);
    return worker as unknown as Worker;
  };
  return { started, factory };
}

describe('createRotationWorker', () => {
  it('matches answers to their jobs and starts one worker for all of them', async () => {
    const { started, factory } = fakeWorkers();
    const editor = createRotationWorker(factory);
    const first = editor.rotate(new Uint8Array([1]), 90);
    const second = editor.rotate(new Uint8Array([2]), 180);
    expect(started).toHaveLength(1);
    const [a, b] = started[0].jobs;
    expect([a.turn, b.turn]).toEqual([90, 180]);
    started[0].answer({ id: b.id, error: 'The PDF editor finds no pages in this document' });
    started[0].answer({ id: a.id, bytes: new Uint8Array([9]) });
    expect(await first).toEqual(new Uint8Array([9]));
    await expect(second).rejects.toThrow('The PDF editor finds no pages in this document');
  });

  it('moves bytes handed over that fill their buffer, and copies all others', () => {
    const { started, factory } = fakeWorkers();
    const editor = createRotationWorker(factory);
    const whole = new Uint8Array(8);
    const part = new Uint8Array(8).subarray(2, 6);
    void editor.rotate(whole, 90, true);
    void editor.rotate(part, 90, true);
    void editor.rotate(new Uint8Array(8), 90);
    expect(started[0].moved).toEqual([[whole.buffer], [], []]);
  });

  it('fails the jobs of a worker that dies and starts a new one for the next', async () => {
    const { started, factory } = fakeWorkers();
    const editor = createRotationWorker(factory);
    const lost = editor.rotate(new Uint8Array([1]), 90);
    started[0].crash('out of memory');
    await expect(lost).rejects.toThrow('The PDF editor stopped: out of memory');
    expect(started[0].terminated).toBe(true);

    const next = editor.rotate(new Uint8Array([2]), 90);
    expect(started).toHaveLength(2);
    started[1].answer({ id: started[1].jobs[0].id, bytes: new Uint8Array([3]) });
    expect(await next).toEqual(new Uint8Array([3]));
  });

  describe('a worker left without jobs', () => {
    afterEach(() => void vi.useRealTimers());

    it('is stopped after the idle time, kept while jobs come sooner, and started again for the next', async () => {
      vi.useFakeTimers();
      const { started, factory } = fakeWorkers();
      const editor = createRotationWorker(factory);
      const answerLast = async (n: number) => {
        const jobs = started[n].jobs;
        started[n].answer({ id: jobs[jobs.length - 1].id, bytes: new Uint8Array([7]) });
      };
      const first = editor.rotate(new Uint8Array([1]), 90);
      // Busy for longer than the idle time: a job in hand keeps its worker.
      vi.advanceTimersByTime(WORKER_IDLE_MS * 2);
      expect(started[0].terminated).toBe(false);
      await answerLast(0);
      await first;
      vi.advanceTimersByTime(WORKER_IDLE_MS - 1);
      // A job within the idle time goes to the same worker and starts the wait afresh.
      const second = editor.rotate(new Uint8Array([2]), 90);
      expect(started).toHaveLength(1);
      await answerLast(0);
      await second;
      vi.advanceTimersByTime(WORKER_IDLE_MS - 1);
      expect(started[0].terminated).toBe(false);
      vi.advanceTimersByTime(1);
      expect(started[0].terminated).toBe(true);

      const third = editor.rotate(new Uint8Array([3]), 90);
      expect(started).toHaveLength(2);
      await answerLast(1);
      expect(await third).toEqual(new Uint8Array([7]));
    });

    it('released, stops once its jobs are done, and the next job at once starts another', async () => {
      const { started, factory } = fakeWorkers();
      const editor = createRotationWorker(factory);
      // Released with nothing started: nothing to stop, and the next job is not held back.
      editor.release();
      const first = editor.rotate(new Uint8Array([1]), 90);
      editor.release();
      // A job in hand keeps its worker.
      expect(started[0].terminated).toBe(false);
      started[0].answer({ id: started[0].jobs[0].id, bytes: new Uint8Array([4]) });
      expect(await first).toEqual(new Uint8Array([4]));
      expect(started[0].terminated).toBe(true);

      // The moment the run has ended, a second run's job goes to a new worker, which is kept
      // for its idle time as any other.
      const second = editor.rotate(new Uint8Array([2]), 90);
      expect(started).toHaveLength(2);
      started[1].answer({ id: started[1].jobs[0].id, bytes: new Uint8Array([5]) });
      expect(await second).toEqual(new Uint8Array([5]));
      expect(started[1].terminated).toBe(false);
      editor.release();
      expect(started[1].terminated).toBe(true);
    });
  });
});
