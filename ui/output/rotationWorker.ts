// One worker of our own runs the PDF editing; jobs are matched to answers by id. A worker that
// dies fails its jobs, and the next job starts a new one.
import type { Rotation } from './rotation';

export interface RotationJob {
  id: number;
  bytes: Uint8Array;
  turn: Rotation;
}

export type RotationReply = { id: number; bytes: Uint8Array } | { id: number; error: string };

interface Pending {
  resolve(bytes: Uint8Array): void;
  reject(err: Error): void;
}

/** Makes the worker; tests hand in a stand-in. */
export type WorkerFactory = () => Worker;

const startRotationWorker: WorkerFactory = () =>
  new Worker(new URL('./rotatePdf.worker.ts', import.meta.url), { type: 'module', name: 'pdf-rotation' });

export function createRotationWorker(factory: WorkerFactory = startRotationWorker) {
  let worker: Worker | null = null;
  let nextId = 1;
  const pending = new Map<number, Pending>();

  function stop(reason: string): void {
    worker?.terminate();
    worker = null;
    const jobs = [...pending.values()];
    pending.clear();
    for (const job of jobs) job.reject(new Error(reason));
  }

  function running(): Worker {
    if (worker) return worker;
    const started = factory();
    started.onmessage = ({ data }: MessageEvent<RotationReply>) => {
      const job = pending.get(data.id);
      if (!job) return;
      pending.delete(data.id);
      if ('error' in data) job.reject(new Error(data.error));
      else job.resolve(data.bytes);
    };
    started.onerror = (event) => {
      event.preventDefault?.();
      stop(`The PDF editor stopped: ${event.message || 'its worker could not start'}`);
    };
    started.onmessageerror = () => stop('The PDF editor sent an answer that could not be read');
    worker = started;
    return started;
  }

  return {
    /** The document turned and checked in the worker. The caller's bytes are copied, not taken. */
    rotate(bytes: Uint8Array, turn: Rotation): Promise<Uint8Array> {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        try {
          running().postMessage({ id, bytes, turn } satisfies RotationJob);
        } catch (err) {
          pending.delete(id);
          reject(err instanceof Error ? err : new Error(String(err)));
        }
      });
    },
  };
}
