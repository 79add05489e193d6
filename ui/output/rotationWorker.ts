// One worker of our own runs the PDF editing.
import { createWorkerJobs, type WorkerFactory } from '../foundation/workerJobs';
import type { Rotation } from './rotation';

export interface RotationJob {
  id: number;
  bytes: Uint8Array;
  turn: Rotation;
}

export type RotationReply = { id: number; bytes: Uint8Array } | { id: number; error: string };

export type { WorkerFactory };

export const startRotationWorker: WorkerFactory = () =>
  new Worker(new URL('./rotatePdf.worker.ts', import.meta.url), { type: 'module', name: 'pdf-rotation' });

/** A view of a buffer of its own: moving the buffer takes nothing else with it. */
const wholeBuffer = (bytes: Uint8Array): bytes is Uint8Array<ArrayBuffer> =>
  bytes.buffer instanceof ArrayBuffer && bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;

export function createRotationWorker(factory: WorkerFactory = startRotationWorker, idleMs?: number) {
  const run = createWorkerJobs<Omit<RotationJob, 'id'>, RotationReply & { error?: string }, Uint8Array>(
    factory,
    (reply) => (reply as { bytes: Uint8Array }).bytes,
    {
      stopped: (why) => `The PDF editor stopped: ${why}`,
      unreadable: 'The PDF editor sent an answer that could not be read',
    },
    idleMs,
  );
  return {
    /**
     * The document turned and checked in the worker. The caller's bytes are copied, unless it
     * hands them over: then bytes that fill their buffer are moved there, and left empty here,
     * so that no second copy of a large document waits for the collector.
     */
    rotate: (bytes: Uint8Array, turn: Rotation, handOver = false): Promise<Uint8Array> =>
      run({ bytes, turn }, handOver && wholeBuffer(bytes) ? [bytes.buffer] : []),
    /** The run has ended: the worker stops once the turns in hand are done. */
    release: run.release,
  };
}
