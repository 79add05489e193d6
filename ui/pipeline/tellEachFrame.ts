// Listeners of a store that hear of its quiet changes once a frame. Progress of one file (a
// status, a stage, a share uploaded) comes several times a second for every file in work,
// and each change told at once redraws the screen on its own; told with the next frame, all
// that came since land in one drawing. The state itself changes at once, in order, so
// `getState`, every action and the store's own subscribers see each change as it is made;
// only the telling of these listeners waits. A change that is not quiet (files added or
// removed, a setting) tells them at once, with every quiet change before it.
import type { StoreApi } from 'zustand';

type Listener<S> = (state: S, previous: S) => void;

/** Waits for the next frame, or this long where frames stop (a hidden window). */
const LONGEST_WAIT_MS = 100;

function nextFrame(run: () => void): () => void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    if (frame !== undefined) cancelAnimationFrame(frame);
    clearTimeout(timer);
    run();
  };
  const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(once) : undefined;
  const timer = setTimeout(once, LONGEST_WAIT_MS);
  return () => {
    done = true;
    if (frame !== undefined) cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/**
 * Call it from the store's creator, before the state changes. Its `subscribe` takes
 * listeners as the store's own does; they are given the state and the state they were last
 * told of.
 */
export function tellEachFrame<S>(api: StoreApi<S>, wait: (run: () => void) => () => void = nextFrame) {
  const listeners = new Set<Listener<S>>();
  // The state the listeners were last told of; known from the first change on.
  let heard: { state: S } | null = null;
  let quiet = false;
  let waiting: (() => void) | null = null;

  const tell = () => {
    waiting?.();
    waiting = null;
    const state = api.getState();
    if (!heard || Object.is(heard.state, state)) return;
    const previous = heard.state;
    heard = { state };
    for (const listener of [...listeners]) listener(state, previous);
  };

  api.subscribe((_state, previous) => {
    heard ??= { state: previous };
    if (!quiet) tell();
    else waiting ??= wait(tell);
  });
  return {
    subscribe(listener: Listener<S>): () => void {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    /** Runs `change`; what it sets is told with the next frame. */
    quietly(change: () => void): void {
      const outer = quiet;
      quiet = true;
      try {
        change();
      } finally {
        quiet = outer;
      }
    },
  };
}
