// The capture panel as the workspace wires it: real operations over a small file store, on a
// faked clock, so the timing rules and the commit-per-file rules are seen end to end.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { createRef } from 'react';
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import { DEFAULT_DATA_RULES, type DataRules } from '../naming';
import { sessionFile } from '../output/testFiles';
import type { FileEntry, FileStoreState } from '../pipeline';
import type { CapturePanelHandle } from '../preview/capturePanelHandle';
import type { SessionFile } from '../store/sessionFiles';
import { CapturePlace } from './CapturePlace';
import { createWorkspaceOperations, type HostOps } from './workspaceOperations';
import { createWorkspaceState } from './workspaceState';

type Fields = Record<string, string>;

function entry(id: string, metadata: Fields, over: Partial<SessionFile> = {}): FileEntry {
  const file = sessionFile(id, { metadata, ...over });
  return { ...file, effective: file.metadata };
}

const line = (content: string) => ({ polygon: [0, 0, 1, 0, 1, 1, 0, 1], content });

function setup(files: FileEntry[], { rules = DEFAULT_DATA_RULES as DataRules } = {}) {
  const log: unknown[][] = [];
  const store = createStore<{ files: FileEntry[] }>()(() => ({ files }));
  const patch = (id: string, change: (f: FileEntry) => Partial<FileEntry>) =>
    store.setState((s) => ({ files: s.files.map((f) => (f.id === id ? { ...f, ...change(f) } : f)) }));
  const actions = {
    setFileMetadataField: vi.fn(async (id: string, key: string, value: string | null) => {
      log.push(['set', id, key, value]);
      await Promise.resolve();
      patch(id, (f) => {
        const metadata = { ...f.metadata };
        if (value === null) delete metadata[key];
        else metadata[key] = value;
        return { metadata, auto_fields: f.auto_fields.filter((k) => k !== key) };
      });
    }),
    confirmFile: vi.fn(async (id: string) => {
      log.push(['confirm', id, { ...store.getState().files.find((f) => f.id === id)?.metadata }]);
      patch(id, () => ({ auto_fields: [] }));
    }),
    toggleFieldPin: vi.fn(async (id: string, key: string) => void log.push(['pin', id, key])),
    updateFile: vi.fn(async () => {}),
  };
  const view = createWorkspaceState();
  const panel = createRef<CapturePanelHandle>();
  const ops = createWorkspaceOperations({
    files: { getState: () => ({ ...store.getState(), ...actions }) as unknown as FileStoreState },
    credits: { getState: () => ({ balance: null, low: false }) },
    view,
    notify: () => {},
    preview: () => null,
    capture: () => panel.current,
    focusRow: () => {},
    host: {} as HostOps,
    updater: { getState: () => ({ updateReady: null, checkState: 'idle' }), checkForUpdates: async () => {} },
    markReleasesSeen: async () => {},
    later: (ms, run) => void setTimeout(run, ms),
    nextFrame: (run) => void requestAnimationFrame(run),
  });

  function Harness() {
    const list = useStore(store, (s) => s.files);
    const selected = useStore(view, (s) => s.selection.selectedFileId);
    const at = list.findIndex((f) => f.id === selected);
    if (at < 0) return null;
    return (
      <>
        <div data-file-table="">
          <button>row</button>
        </div>
        <CapturePlace
          ref={panel}
          file={list[at]}
          filenamePreview=""
          hasNext={at < list.length - 1}
          activeRules={rules}
          ops={ops}
          view={view}
        />
      </>
    );
  }
  render(
    <FluentProvider theme={webLightTheme}>
      <Harness />
    </FluentProvider>,
  );
  const box = (label: string) => screen.getByRole('textbox', { name: label }) as HTMLInputElement;
  const number = () => box('Sheet Number');
  const title = () => box('Sheet Title');
  const target = (label: string) => screen.getByRole('button', { name: `Capture ${label} from drawing` });
  const type = (el: HTMLElement, value: string) => act(() => void fireEvent.change(el, { target: { value } }));
  const wait = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
  const sets = () => log.filter((l) => l[0] === 'set');
  const view_ = (id: string) => act(() => ops.viewFile(id));
  const armed = () => view.getState().captureArmed;
  return { log, sets, store, ops, panel, number, title, target, type, wait, view: view_, armed, actions };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('typing', () => {
  it('commits both fields 400 ms after the last keystroke, and no keystroke writes the store', async () => {
    const t = setup([entry('a', {}), entry('b', {})]);
    t.view('a');
    t.type(t.number(), 'A-1');
    await t.wait(300);
    t.type(t.title(), 'PLAN');
    await t.wait(399);
    expect(t.sets()).toEqual([]);
    await t.wait(1);
    expect(t.sets()).toEqual([
      ['set', 'a', 'sheet_number', 'A-1'],
      ['set', 'a', 'sheet_title', 'PLAN'],
    ]);
  });

  it('an accept within 400 ms of typing confirms what was typed and writes nothing into the next file', async () => {
    const t = setup([entry('a', { sheet_number: 'A-1', sheet_title: 'OLD' }, { auto_fields: ['sheet_title'] }), entry('b', {}, { auto_fields: ['sheet_number'] })]);
    t.view('a');
    t.type(t.title(), 'NEW');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: /^Accept/ }));
    });
    await t.wait(1000);
    expect(t.log).toEqual([
      ['set', 'a', 'sheet_title', 'NEW'],
      ['confirm', 'a', { sheet_number: 'A-1', sheet_title: 'NEW' }],
    ]);
    expect(t.store.getState().files[1].metadata).toEqual({});
  });

  it.each([
    ['another file is viewed', (t: ReturnType<typeof setup>) => t.view('b')],
    ['the panel goes away', (t: ReturnType<typeof setup>) => act(() => t.ops.closeViewedFile())],
  ])('an edit is committed to its own file at once when %s', async (_, leave) => {
    const t = setup([entry('a', {}), entry('b', {})]);
    t.view('a');
    t.type(t.title(), 'TYPED IN A');
    leave(t);
    expect(t.sets()).toEqual([['set', 'a', 'sheet_title', 'TYPED IN A']]);
    await t.wait(1000);
    expect(t.sets()).toHaveLength(1);
  });

  it('a field being typed in keeps its value when the store sends the file again', async () => {
    const t = setup([entry('a', { sheet_number: 'A-1' })]);
    t.view('a');
    t.type(t.number(), 'A-10');
    act(() => t.store.setState((s) => ({ files: s.files.map((f) => ({ ...f, metadata: { sheet_number: 'A-1', sheet_title: 'FROM POLL' } })) })));
    expect(t.number().value).toBe('A-10');
    expect(t.title().value).toBe('FROM POLL');
  });
});

describe('Enter, Tab and the focus', () => {
  it('Enter commits only changed fields and moves on, where the same field is focused again', async () => {
    const t = setup([entry('a', { sheet_number: 'A-1', sheet_title: 'PLAN' }), entry('b', { sheet_number: 'B-1' })]);
    t.view('a');
    act(() => t.title().focus());
    fireEvent.keyDown(t.title(), { key: 'Enter' });
    await t.wait(50);
    expect(t.sets()).toEqual([]);
    expect(t.title().value).toBe('');
    expect(document.activeElement).toBe(t.title());

    t.type(t.title(), 'SECTION');
    fireEvent.keyDown(t.title(), { key: 'Enter' });
    expect(t.sets()).toEqual([['set', 'b', 'sheet_title', 'SECTION']]);
  });

  it.each([
    ['Shift+Enter in the title adds a line', 'Sheet Title', true, 'a'],
    ['Shift+Enter in the number moves on', 'Sheet Number', true, 'b'],
    ['Enter in the number moves on', 'Sheet Number', false, 'b'],
  ])('%s', async (_, label, shiftKey, viewed) => {
    const t = setup([entry('a', { sheet_number: 'A-1' }), entry('b', {})]);
    t.view('a');
    const el = label === 'Sheet Title' ? t.title() : t.number();
    act(() => el.focus());
    const event = fireEvent.keyDown(el, { key: 'Enter', shiftKey });
    expect(event).toBe(viewed === 'a');
    await t.wait(50);
    expect(screen.getByText(`${viewed}.pdf`)).toBeTruthy();
  });

  it('Enter on the last file commits and stays', async () => {
    const t = setup([entry('a', {})]);
    t.view('a');
    t.type(t.number(), 'A-1');
    fireEvent.keyDown(t.number(), { key: 'Enter' });
    expect(t.sets()).toEqual([['set', 'a', 'sheet_number', 'A-1']]);
    await t.wait(500);
    expect(t.sets()).toHaveLength(1);
    expect(screen.getByText('a.pdf')).toBeTruthy();
  });

  it('Tab goes from number to title in the next frame; Shift+Tab comes back; Tab from the title leaves', async () => {
    const t = setup([entry('a', { sheet_number: 'A-1', sheet_title: 'T' })]);
    t.view('a');
    act(() => t.number().focus());
    expect(fireEvent.keyDown(t.number(), { key: 'Tab' })).toBe(false);
    await t.wait(20);
    expect(document.activeElement).toBe(t.title());
    expect(fireEvent.keyDown(t.title(), { key: 'Tab' })).toBe(true);
    expect(fireEvent.keyDown(t.title(), { key: 'Tab', shiftKey: true })).toBe(false);
    await t.wait(20);
    expect(document.activeElement).toBe(t.number());
  });

  it.each([
    ['an empty title is focused 30 ms after the file shows', { sheet_number: 'A-1' }, [], 'Sheet Title'],
    ['an auto-filled number is focused', { sheet_number: 'A-1', sheet_title: 'T' }, ['sheet_number'], 'Sheet Number'],
    ['a confirmed file focuses nothing', { sheet_number: 'A-1', sheet_title: 'T' }, [], null],
  ])('%s', async (_, metadata, autoFields, focused) => {
    const t = setup([entry('x', {}), entry('a', metadata, { auto_fields: autoFields })]);
    t.view('x');
    act(() => t.number().focus());
    t.view('a');
    await t.wait(29);
    expect(document.activeElement).toBe(focused === null ? document.body : t.number());
    await t.wait(1);
    const want = focused === null ? document.body : focused === 'Sheet Title' ? t.title() : t.number();
    expect(document.activeElement).toBe(want);
  });

  it('leaves the focus in a field the user went to before the 30 ms are up', async () => {
    const t = setup([entry('x', {}), entry('a', { sheet_number: 'A-1' })]);
    t.view('x');
    t.view('a');
    await t.wait(10);
    act(() => t.number().focus());
    await t.wait(50);
    expect(document.activeElement).toBe(t.number());
  });

  it('leaves the focus in the file table', async () => {
    const t = setup([entry('x', {}), entry('a', {})]);
    t.view('x');
    act(() => screen.getByRole('button', { name: 'row' }).focus());
    t.view('a');
    await t.wait(50);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'row' }));
  });
});

describe('capture', () => {
  it('arming empties the box, shows the old value as placeholder and commits nothing; leaving brings it back', async () => {
    const t = setup([entry('a', { sheet_number: 'A-101' })]);
    t.view('a');
    act(() => t.panel.current!.armField('sheet_number'));
    expect(t.number().value).toBe('');
    expect(t.number().placeholder).toBe('A-101');
    expect(t.armed()).toBe(true);
    act(() => t.panel.current!.disarmCapture());
    expect(t.number().value).toBe('A-101');
    expect(t.armed()).toBe(false);
    await t.wait(1000);
    expect(t.sets()).toEqual([]);
  });

  it('a number then two title lines, each committed at once; leaving keeps the title', async () => {
    const t = setup([entry('a', { sheet_number: 'X', sheet_title: 'OLD' })]);
    t.view('a');
    act(() => t.panel.current!.armField('sheet_number'));
    act(() => t.panel.current!.populateFromLine(line('A-101')));
    expect(t.title().value).toBe('');
    expect(t.title().placeholder).toBe('OLD');
    act(() => t.panel.current!.populateFromLine(line('FLOOR PLAN')));
    act(() => t.panel.current!.populateFromLine(line('LEVEL 2')));
    expect(t.sets()).toEqual([
      ['set', 'a', 'sheet_number', 'A-101'],
      ['set', 'a', 'sheet_title', 'FLOOR PLAN'],
      ['set', 'a', 'sheet_title', 'FLOOR PLAN LEVEL 2'],
    ]);
    await t.wait(0);
    act(() => t.panel.current!.disarmCapture());
    expect(t.title().value).toBe('FLOOR PLAN LEVEL 2');
    expect(t.armed()).toBe(false);
  });

  it('a capture into a field just typed in is not overwritten by the typing timer', async () => {
    const t = setup([entry('a', {})]);
    t.view('a');
    t.type(t.title(), 'TYPED');
    act(() => t.panel.current!.armField('sheet_title'));
    act(() => t.panel.current!.populateFromLine(line('CAPTURED')));
    await t.wait(1000);
    expect(t.sets().at(-1)).toEqual(['set', 'a', 'sheet_title', 'CAPTURED']);
    expect(t.title().value).toBe('CAPTURED');
  });

  it('focusing a field ends capture and restores the armed field unless something was captured', () => {
    const t = setup([entry('a', { sheet_number: 'A-1', sheet_title: 'T' })]);
    t.view('a');
    act(() => t.panel.current!.armField('sheet_title'));
    act(() => t.number().focus());
    expect(t.title().value).toBe('T');
    expect(t.armed()).toBe(false);
  });

  it('a change of file ends capture, and the emptied value is never committed', async () => {
    const t = setup([entry('a', { sheet_number: 'A-1' }), entry('b', { sheet_number: 'B-1' })]);
    t.view('a');
    act(() => t.panel.current!.armField('sheet_number'));
    t.view('b');
    expect(t.armed()).toBe(false);
    expect(t.number().value).toBe('B-1');
    await t.wait(1000);
    expect(t.sets()).toEqual([]);
    expect(t.store.getState().files[0].metadata).toEqual({ sheet_number: 'A-1' });
  });

  it.each([
    ['not completed', { status: 'processing' as const }],
    ['without a document id', { document_id: null }],
  ])('a file %s cannot be armed', (_, over) => {
    const t = setup([entry('a', { sheet_number: 'A-1' }, over)]);
    t.view('a');
    expect((t.target('Sheet Number') as HTMLButtonElement).disabled).toBe(true);
    act(() => t.panel.current!.armField('sheet_number'));
    expect(t.armed()).toBe(false);
    expect(t.number().value).toBe('A-1');
  });

  it('the target button arms its field and, pressed again, leaves capture', () => {
    const t = setup([entry('a', { sheet_number: 'A-1' })]);
    t.view('a');
    fireEvent.click(t.target('Sheet Number'));
    expect(t.armed()).toBe(true);
    fireEvent.click(t.target('Sheet Number'));
    expect(t.armed()).toBe(false);
    expect(t.number().value).toBe('A-1');
  });
});

describe('marks and actions', () => {
  const titleCase: DataRules = { ...DEFAULT_DATA_RULES, enabled: true, sheetTitle: { case: 'title' } };

  it.each([
    ['no rule, no pin', DEFAULT_DATA_RULES, [], []],
    ['a rule rewriting the title', titleCase, [], [['sheet_title', 'A Data Rule is rewriting this value. Pin it to keep exactly what’s here.']]],
    ['a pinned number', DEFAULT_DATA_RULES, ['sheet_number'], [['sheet_number', 'Pinned — Data Rules skip this field. Click to unpin.']]],
  ])('pins: %s', (_, rules, pinned, shown) => {
    const t = setup([entry('a', { sheet_number: 'a-1', sheet_title: 'FLOOR PLAN' }, { pinned_fields: pinned })], { rules });
    t.view('a');
    const pins = [...document.querySelectorAll('[data-pin]')];
    expect(pins.map((p) => [p.getAttribute('data-pin'), p.getAttribute('aria-label')])).toEqual(shown);
    pins.forEach((p) => fireEvent.click(p));
    expect(t.log).toEqual(shown.map(([key]) => ['pin', 'a', key]));
  });

  it.each([
    ['Accept while a field is auto-filled', ['sheet_title'], 2, /^Accept/, false],
    ['Next otherwise', [], 2, /^Next/, false],
    ['Next disabled on the last file', [], 1, /^Next/, true],
  ])('%s', (_, autoFields, count, name, disabled) => {
    const files = [entry('a', { sheet_number: 'A-1' }, { auto_fields: autoFields }), entry('b', {})].slice(0, count);
    const t = setup(files);
    t.view('a');
    expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(disabled);
  });

  it('Clear fields is disabled while both fields are blank', () => {
    const t = setup([entry('a', { sheet_number: '  ' }), entry('b', { sheet_title: 'T' })]);
    t.view('a');
    expect((screen.getByRole('button', { name: /^Clear fields/ }) as HTMLButtonElement).disabled).toBe(true);
    t.view('b');
    expect((screen.getByRole('button', { name: /^Clear fields/ }) as HTMLButtonElement).disabled).toBe(false);
  });
});
