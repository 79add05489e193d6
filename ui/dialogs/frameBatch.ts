// Hands the latest of many quick values on at most once per display frame, and at once
// when asked (before anything that must see every keystroke).
export interface FrameBatch<T> {
  push(value: T): void;
  /** Hands the waiting value on now, if there is one. */
  flush(): void;
  /** The value waiting for the next frame, or null. */
  pending(): T | null;
}

export function createFrameBatch<T>(
  commit: (value: T) => void,
  schedule: (run: () => void) => number = (run) => requestAnimationFrame(run),
  cancel: (frame: number) => void = (frame) => cancelAnimationFrame(frame),
): FrameBatch<T> {
  let waiting: { value: T } | null = null;
  let frame: number | null = null;
  const flush = () => {
    if (frame !== null) {
      cancel(frame);
      frame = null;
    }
    if (!waiting) return;
    const { value } = waiting;
    waiting = null;
    commit(value);
  };
  return {
    push(value) {
      waiting = { value };
      frame ??= schedule(() => {
        frame = null;
        flush();
      });
    },
    flush,
    pending: () => waiting?.value ?? null,
  };
}
