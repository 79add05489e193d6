// Jobs run in one worker of our own, matched to their answers by id. A worker that dies fails
// its jobs, and the next job starts a new one. A worker left without jobs for a while is
// stopped: its script engine and the libraries it loaded hold 10-20 MB the user no longer
// uses, and the next job starts it again in a fraction of a second. A caller that knows its
// run has ended (an export) lets the worker go at once instead of waiting.

/** Makes the worker; tests hand in a stand-in. */
export type WorkerFactory = () => Worker;

export type JobAnswer = { id: number; error?: string };

export interface WorkerJobTexts {
  /** The failure of jobs whose worker stopped, given why. */
  stopped(why: string): string;
  /** The failure of jobs whose answer could not be read. */
  unreadable: string;
}

/** How long a worker without jobs is kept for the next one. */
export const WORKER_IDLE_MS = 10_000;

export function createWorkerJobs<Job extends object, Answer extends JobAnswer, Result>(
  factory: WorkerFactory,
  result: (answer: Answer) => Result,
  texts: WorkerJobTexts,
  idleMs: number = WORKER_IDLE_MS,
) {
  let worker: Worker | null = null;
  let nextId = 1;
  const pending = new Map<number, { resolve(value: Result): void; reject(err: Error): void }>();
  let idleTimer: ReturnType<typeof setTimeout> | undefined;
  // Released while jobs were in hand: stopped as soon as the last one answers.
  let released = false;

  function stopWhenIdle(): void {
    clearTimeout(idleTimer);
    idleTimer = undefined;
    if (pending.size > 0 || !worker) return;
    if (released) {
      released = false;
      worker.terminate();
      worker = null;
      return;
    }
    idleTimer = setTimeout(() => {
      idleTimer = undefined;
      if (pending.size > 0) return;
      worker?.terminate();
      worker = null;
    }, idleMs);
  }

  function stop(reason: string): void {
    clearTimeout(idleTimer);
    idleTimer = undefined;
    worker?.terminate();
    worker = null;
    const jobs = [...pending.values()];
    pending.clear();
    for (const job of jobs) job.reject(new Error(reason));
  }

  function running(): Worker {
    if (worker) return worker;
    const started = factory();
    started.onmessage = ({ data }: MessageEvent<Answer>) => {
      const job = pending.get(data.id);
      if (!job) return;
      pending.delete(data.id);
      if (typeof data.error === 'string') job.reject(new Error(data.error));
      else job.resolve(result(data));
      stopWhenIdle();
    };
    started.onerror = (event) => {
      event.preventDefault?.();
      stop(texts.stopped(event.message || 'its worker could not start'));
    };
    started.onmessageerror = () => stop(texts.unreadable);
    worker = started;
    return started;
  }

  /** Runs the job; what it carries is copied to the worker, except what `transfer` hands over. */
  function run(job: Job, transfer: Transferable[] = []): Promise<Result> {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      clearTimeout(idleTimer);
      idleTimer = undefined;
      released = false;
      try {
        running().postMessage({ ...job, id }, transfer);
      } catch (err) {
        pending.delete(id);
        reject(err instanceof Error ? err : new Error(String(err)));
        stopWhenIdle();
      }
    });
  }

  /** No more jobs are coming soon: the worker stops once those in hand have answered. */
  function release(): void {
    released = true;
    stopWhenIdle();
  }

  return Object.assign(run, { release });
}
