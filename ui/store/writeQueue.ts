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

/**
 * One chain per key: operations on one key run one at a time in the order asked, while
 * different keys never wait for each other. A key's chain is forgotten once it runs dry.
 */
export function createKeyedWriteQueue() {
  const tails = new Map<string, Promise<unknown>>();
  return function enqueue<T>(key: string, operation: () => Promise<T>): Promise<T> {
    const result = (tails.get(key) ?? Promise.resolve()).then(operation);
    const tail = result.catch(() => undefined);
    tails.set(key, tail);
    void tail.then(() => {
      if (tails.get(key) === tail) tails.delete(key);
    });
    return result;
  };
}
