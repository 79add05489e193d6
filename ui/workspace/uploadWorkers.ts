/** Uploads started at once for one batch of added files. */
export const UPLOAD_WORKERS = 6;

/**
 * Works through a queue with a fixed number of workers: each takes the next item when it is
 * done with its last, so at most `count` run at once. A worker's failure is the work's to
 * catch; resolves when every worker has ended.
 */
export async function runWorkers<T>(items: readonly T[], count: number, work: (item: T) => Promise<void>): Promise<void> {
  const queue = [...items];
  const worker = async () => {
    for (let item = queue.shift(); item !== undefined; item = queue.shift()) await work(item);
  };
  await Promise.all(Array.from({ length: count }, worker));
}
