// Quiet changes reach the views once a frame; the state, the actions and the store's own
// subscribers see every change at once.
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createStore } from 'zustand/vanilla';
import { tellEachFrame } from './tellEachFrame';
import { openTestSession, type TestSession } from './testSession';

vi.mock('../store/hostDatabase', () => ({ openHostDatabase: async () => globalThis.__pipelineDatabase }));

afterEach(cleanup);

type Files = Record<string, string[]>;

/** A store of files' status histories, with its frames run by hand. */
function framed() {
  const frames: Array<() => void> = [];
  let told!: ReturnType<typeof tellEachFrame<{ files: Files; setting: number }>>;
  const store = createStore<{ files: Files; setting: number }>()((_set, _get, api) => {
    told = tellEachFrame(api, (run) => {
      frames.push(run);
      return () => frames.splice(frames.indexOf(run), 1);
    });
    return { files: {}, setting: 0 };
  });
  const heard: Array<[Files, Files]> = [];
  told.subscribe((state, previous) => heard.push([state.files, previous.files]));
  const update = (id: string, status: string) =>
    told.quietly(() => store.setState((s) => ({ files: { ...s.files, [id]: [...(s.files[id] ?? []), status] } })));
  return { store, told, heard, frames, update, frame: () => frames.splice(0).forEach((run) => run()) };
}

describe('telling each frame', () => {
  it('tells the quiet changes of a frame once, each file with all its updates in order', () => {
    const f = framed();
    f.update('a', 'uploading');
    f.update('b', 'uploading');
    f.update('a', 'processing');
    f.update('a', 'completed');
    // The state is current at once; only the telling waits, for one frame.
    expect(f.store.getState().files.a).toEqual(['uploading', 'processing', 'completed']);
    expect(f.heard).toEqual([]);
    expect(f.frames).toHaveLength(1);
    f.frame();
    expect(f.heard).toEqual([[{ a: ['uploading', 'processing', 'completed'], b: ['uploading'] }, {}]]);
    // The next frame's change is told against what was told last.
    f.update('b', 'completed');
    f.frame();
    expect(f.heard[1]).toEqual([
      { a: ['uploading', 'processing', 'completed'], b: ['uploading', 'completed'] },
      { a: ['uploading', 'processing', 'completed'], b: ['uploading'] },
    ]);
  });

  it('a change that is not quiet tells at once, with the quiet ones waiting before it', () => {
    const f = framed();
    f.update('a', 'uploading');
    f.update('b', 'uploading');
    // A removal while a's update waits.
    f.store.setState((s) => ({ files: { b: s.files.b } }));
    expect(f.heard).toEqual([[{ b: ['uploading'] }, {}]]);
    expect(f.frames).toEqual([]);
    // An update that comes for the removed file after it does not bring it back.
    f.update('b', 'processing');
    f.frame();
    expect(f.heard).toHaveLength(2);
    expect(f.heard[1][0]).toEqual({ b: ['uploading', 'processing'] });
  });

  it('tells nothing for a frame whose changes were told already, and a change of nothing not at all', () => {
    const f = framed();
    f.update('a', 'uploading');
    f.store.setState({ setting: 1 });
    expect(f.heard).toHaveLength(1);
    f.told.quietly(() => f.store.setState((s) => s));
    expect(f.frames).toEqual([]);
    f.frame();
    expect(f.heard).toHaveLength(1);
  });
});

describe('the file store', () => {
  let s: TestSession;

  it('draws the status updates of many files in one drawing a frame, and a removal at once', async () => {
    s = await openTestSession();
    await s.seed([{ id: 'a' }, { id: 'b' }, { id: 'c' }]);
    await s.state().initialize();
    let drawings = 0;
    function List() {
      const files = s.store((state) => state.files);
      drawings++;
      return <ul>{files.map((f) => <li key={f.id} data-id={f.id}>{`${f.id}:${f.pages ?? ''}:${f.processing_stage ?? ''}`}</li>)}</ul>;
    }
    const { container } = render(<List />);
    const shown = () => [...container.querySelectorAll('li')].map((li) => li.textContent);
    const before = drawings;
    // Every action sees its change at once; the store's own subscribers hear each one.
    let toldAtOnce = 0;
    const unsubscribe = s.store.subscribe((state, previous) => void (state.files !== previous.files && toldAtOnce++));
    await act(async () => {
      await s.state().updateFile('a', { pages: 1, processing_stage: 'inspecting' });
      await s.state().updateFile('b', { pages: 2 });
      await s.state().updateFile('a', { processing_stage: 'reading' });
      expect(s.file('a')).toMatchObject({ pages: 1, processing_stage: 'reading' });
    });
    unsubscribe();
    expect(toldAtOnce).toBe(3);
    await act(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    await vi.waitFor(() => expect(shown()).toEqual(['a:1:reading', 'b:2:', 'c::']));
    expect(drawings - before).toBe(1);

    // An update waiting for its frame when its file is removed: the removal is drawn at once,
    // and the file does not come back.
    await act(async () => {
      const update = s.state().updateFile('c', { pages: 3 });
      await s.state().removeFiles(['c']);
      await update;
    });
    expect(shown()).toEqual(['a:1:reading', 'b:2:']);
    await act(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    expect(shown()).toEqual(['a:1:reading', 'b:2:']);
    expect(s.file('c')).toBeUndefined();
  });
});
