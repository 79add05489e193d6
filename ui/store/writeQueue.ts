/**
 * One chain of asynchronous operations: each starts when the one before it has settled, and
 * each caller gets its own outcome, so a failure never blocks or fails the ones behind it.
 */
export function createWriteQueue() {
  let tail: Promise<unknown> = Promise.resolve();
  return function enqueue<T>(operation: () => Promise<T>): Promise<T> {
    const result = tail.then(operation);
    tail = result.catch(() => undefined);
    return result;
  };
}
