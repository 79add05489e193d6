// The capture panel's edits on their way to the store: typed edits wait for a shared timer,
// a capture or a "commit everything" goes at once, and each value travels with the file it
// was made in. What has been sent and not yet seen back is kept, so a store copy older than
// the user's last commit does not replace what the field shows.
import type { SheetFields } from '../naming';
import { changedFields, storedValue, type LocalValues } from './captureFields';

export interface Clock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface PendingEditsOptions {
  clock: Clock;
  delayMs: number;
  /** Stores one field of a file; a failure is reported through `onError` and settles the commit. */
  commit(fileId: string, key: string, value: string): Promise<unknown> | unknown;
  onError(err: unknown): void;
}

export type PendingEdits = ReturnType<typeof createPendingEdits>;

export function createPendingEdits(options: PendingEditsOptions) {
  const { clock, delayMs } = options;
  let shown: string | null = null;
  /** Edits typed since the last commit, and the file they were typed in. */
  let waiting: { fileId: string; edits: Map<string, string> } | null = null;
  let timer: unknown = null;
  /** Values sent for the shown file and not yet seen back in its stored copy. */
  const sent = new Map<string, string>();
  const inFlight = new Set<Promise<unknown>>();

  const stopTimer = () => {
    if (timer !== null) clock.clearTimeout(timer);
    timer = null;
  };

  const send = (fileId: string, key: string, value: string) => {
    const mine = fileId === shown;
    if (mine) sent.set(key, value);
    let settled: Promise<unknown>;
    try {
      settled = Promise.resolve(options.commit(fileId, key, value)).catch(options.onError);
    } catch (err) {
      options.onError(err);
      settled = Promise.resolve();
    }
    inFlight.add(settled);
    void settled.finally(() => {
      inFlight.delete(settled);
      // Stored or failed, the store's copy is what the field follows from now on.
      if (mine && shown === fileId && sent.get(key) === value) sent.delete(key);
    });
  };

  const edits = {
    /** The file the panel shows now: edits of the previous one go to it first. */
    show(fileId: string) {
      if (fileId === shown) return;
      edits.commitPending();
      sent.clear();
      shown = fileId;
    },
    /** A keystroke in a field of the shown file: committed once typing rests. */
    type(key: string, value: string) {
      if (shown === null) return;
      if (waiting && waiting.fileId !== shown) edits.commitPending();
      if (!waiting) waiting = { fileId: shown, edits: new Map() };
      waiting.edits.set(key, value);
      stopTimer();
      timer = clock.setTimeout(edits.commitPending, delayMs);
    },
    /** The waiting edits go to the file they were typed in. */
    commitPending() {
      stopTimer();
      const batch = waiting;
      waiting = null;
      if (batch) for (const [key, value] of batch.edits) send(batch.fileId, key, value);
    },
    /** Every field whose local value differs from what the store holds or was last sent. */
    commitAll(local: LocalValues, stored: SheetFields) {
      stopTimer();
      const batch = waiting;
      waiting = null;
      if (shown === null) return;
      // Edits of another file cannot wait here (a change of file commits them), but never drop them.
      if (batch && batch.fileId !== shown) for (const [key, value] of batch.edits) send(batch.fileId, key, value);
      for (const key of changedFields(local, stored, sent)) send(shown, key, local[key] ?? '');
    },
    /** A value for the shown file that goes at once (a capture): a typed edit of it waiting would overwrite it. */
    sendNow(key: string, value: string) {
      if (shown === null) return;
      waiting?.edits.delete(key);
      send(shown, key, value);
    },
    /** Commits what waits and settles once every commit made so far has. */
    async flush() {
      edits.commitPending();
      await Promise.all([...inFlight]);
    },
    /**
     * A stored copy of the shown file arrives: the fields whose local value it must not
     * replace, those with an edit waiting and those with a newer value on its way.
     */
    held(stored: SheetFields): Set<string> {
      for (const [key, value] of sent) if (storedValue(stored, key) === value) sent.delete(key);
      const keep = new Set(sent.keys());
      if (waiting && waiting.fileId === shown) for (const key of waiting.edits.keys()) keep.add(key);
      return keep;
    },
    /** The values sent for the shown file and not seen back yet. */
    inFlightValues(): ReadonlyMap<string, string> {
      return sent;
    },
  };
  return edits;
}
