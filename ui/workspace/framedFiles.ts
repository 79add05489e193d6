// The session's list as the workspace draws it. While a long list uploads and processes, it
// changes many times a second (each status change is a new list), and each change would draw
// the whole workspace again: the interface thread then never rests, and a key waits behind
// drawings nobody could tell apart. A long list is therefore drawn at most once a frame, as it
// is at that frame; a short list follows every change at once, as before.
import { useCallback, useSyncExternalStore } from 'react';
import type { StoreApi } from 'zustand';
import { FileStore, type FileEntry } from '../pipeline';
import type { FileStoreState } from '../pipeline/fileStoreState';

/** From this many files a list is drawn once a frame. */
export const FRAMED_FROM = 200;
/** A page not drawn (a hidden window) has no frames; its list follows this often instead. */
const UNDRAWN_MS = 250;

export function subscribeFramed(
  store: Pick<StoreApi<FileStoreState>, 'subscribe'>,
  onChange: () => void,
): () => void {
  let frame: number | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const flush = () => {
    if (frame !== null) cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
    frame = timer = null;
    onChange();
  };
  const unsubscribe = store.subscribe((state, previous) => {
    if (state.files === previous.files) return;
    if (state.files.length < FRAMED_FROM) {
      flush();
      return;
    }
    if (frame !== null) return;
    frame = requestAnimationFrame(flush);
    timer = setTimeout(flush, UNDRAWN_MS);
  });
  return () => {
    unsubscribe();
    if (frame !== null) cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
  };
}

export function useFramedFiles(store: StoreApi<FileStoreState> = FileStore): FileEntry[] {
  const subscribe = useCallback((onChange: () => void) => subscribeFramed(store, onChange), [store]);
  return useSyncExternalStore(subscribe, () => store.getState().files);
}
