import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStore } from 'zustand/vanilla';
import type { FileEntry, FileStoreState } from '../pipeline';
import { FRAMED_FROM, subscribeFramed } from './framedFiles';

const list = (n: number, tag = 'f') => Array.from({ length: n }, (_, i) => ({ id: `${tag}${i}` }) as FileEntry);

describe('subscribeFramed', () => {
  let frames: Array<() => void>;
  beforeEach(() => {
    vi.useFakeTimers();
    frames = [];
    vi.stubGlobal('requestAnimationFrame', (run: () => void) => frames.push(run));
    vi.stubGlobal('cancelAnimationFrame', (id: number) => (frames[id - 1] = () => {}));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });
  const frame = () => frames.splice(0).forEach((run) => run());

  function setUp() {
    const store = createStore<FileStoreState>()(() => ({ files: [] as FileEntry[] }) as unknown as FileStoreState);
    const seen: number[] = [];
    const stop = subscribeFramed(store, () => seen.push(store.getState().files.length));
    return { store, seen, stop };
  }

  it('tells every change of a short list at once, and nothing when the list stays', () => {
    const { store, seen } = setUp();
    store.setState({ files: list(1) });
    store.setState({ files: list(2) });
    store.setState({ isRenaming: true });
    expect(seen).toEqual([1, 2]);
  });

  it('tells the changes of a long list once, at the next frame, as the list is then', () => {
    const { store, seen } = setUp();
    for (let i = 0; i < 50; i++) store.setState({ files: list(FRAMED_FROM + i) });
    expect(seen).toEqual([]);
    frame();
    expect(seen).toEqual([FRAMED_FROM + 49]);
    store.setState({ files: list(FRAMED_FROM, 'g') });
    frame();
    expect(seen).toEqual([FRAMED_FROM + 49, FRAMED_FROM]);
    // A list that becomes short is told at once, with what was waiting.
    store.setState({ files: list(FRAMED_FROM + 1) });
    store.setState({ files: list(3) });
    frame();
    expect(seen).toEqual([FRAMED_FROM + 49, FRAMED_FROM, 3]);
  });

  it('still tells a long list when no frame comes (a hidden window), and nothing once ended', () => {
    const { store, seen, stop } = setUp();
    store.setState({ files: list(FRAMED_FROM) });
    vi.advanceTimersByTime(300);
    expect(seen).toEqual([FRAMED_FROM]);
    store.setState({ files: list(FRAMED_FROM + 1) });
    stop();
    frame();
    vi.advanceTimersByTime(300);
    expect(seen).toEqual([FRAMED_FROM]);
  });
});
