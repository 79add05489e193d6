import { FluentProvider } from '@fluentui/react-components';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { LIGHT_THEME } from '../foundation/themes';
import { DEFAULT_DATA_RULES, applyDataRules, type DataRules } from '../naming';
import { useFileStore, type FileEntry } from '../pipeline';
import { initialFileStoreData } from '../pipeline/fileStore';
import { DataRulesPanel } from './DataRulesPanel';

vi.mock('../store/appState', () => ({ setAppState: async () => {}, getAppState: async () => null }));

Object.defineProperty(Element.prototype, 'animate', { value: undefined, configurable: true });

const ON: DataRules = { ...DEFAULT_DATA_RULES, enabled: true };

function entry(id: string, metadata: FileEntry['metadata'], pinned: string[] = []): FileEntry {
  return {
    id,
    filename: `${id}.pdf`,
    metadata,
    pinned_fields: pinned,
  } as FileEntry;
}

let onClose: ReturnType<typeof vi.fn<() => void>>;
let onGrow: ReturnType<typeof vi.fn<(extra: number) => void>>;

function show(state: Partial<ReturnType<typeof useFileStore.getState>> = {}) {
  const rules = state.dataRules ?? DEFAULT_DATA_RULES;
  // As the store keeps them: every entry's effective fields follow the rules in force.
  const files = (state.files ?? []).map((f) => ({ ...f, effective: applyDataRules(f.metadata, rules, f.pinned_fields) }));
  useFileStore.setState({ ...initialFileStoreData(), ...state, files });
  render(
    <FluentProvider theme={LIGHT_THEME}>
      <DataRulesPanel onClose={onClose} onGrow={onGrow} />
    </FluentProvider>,
  );
}

beforeEach(() => {
  onClose = vi.fn<() => void>();
  onGrow = vi.fn<(extra: number) => void>();
});
afterEach(() => {
  cleanup();
  useFileStore.getState().dispose();
});

const impact = () => document.querySelector('[data-rules-impact]')!.textContent;
const warning = () => document.querySelector('[data-rules-warning]')?.textContent ?? null;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const enabledSwitch = () => screen.getByRole('switch', { name: 'Data rules enabled' });
const store = () => useFileStore.getState();
const nextFrame = () => act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));

test('with no files the footer asks for some', () => {
  show({ dataRules: ON });
  expect(impact()).toBe('Add files to see their effect.');
});

test('switching the rules off makes a draft and disables every rule control', async () => {
  const rules = { ...ON, replacements: [{ id: 'r1', field: 'both' as const, find: 'x', replace: 'y', regex: false }] };
  show({ dataRules: rules, files: [entry('a', { sheet_number: 'a1' })] });
  expect(button('Apply').disabled).toBe(true);
  fireEvent.click(enabledSwitch());
  await nextFrame();
  expect(store().draftRules).toEqual({ ...rules, enabled: false });
  expect(impact()).toBe('Rules off — showing raw values.');
  expect(button('Apply').disabled).toBe(false);
  const find = screen.getByRole('textbox', { name: 'Find' }) as HTMLInputElement;
  expect(find.disabled).toBe(true);
  expect(find.value).toBe('x');
  expect(button('Add').disabled).toBe(true);
});

describe('the footer', () => {
  const files = [
    entry('a', { sheet_number: 'a101', sheet_title: '  Roof  ' }),
    entry('b', { sheet_number: 'A102', sheet_title: 'Floor Plan' }, ['sheet_title']),
    entry('c', { sheet_title: 'Site' }, ['sheet_title']),
  ];

  test('counts, pins and the warning follow the draft', async () => {
    show({ dataRules: ON, files, autoRename: true, autoExport: true });
    expect(impact()).toBe('No files affected. · 2 pinned');
    expect(warning()).toBeNull();
    // The rules under edit go to the store once a frame; counting follows them.
    act(() => store().setDraftRules({ ...ON, sheetNumber: { case: 'upper', separator: 'dash' } }));
    expect(impact()).toBe('2/2 Sheet Number · 2 pinned');
    expect(warning()).toBe('Auto Rename and Auto Export are on — applying will rewrite file names on disk.');
  });
});

test('editing back to the saved rules ends the draft', async () => {
  show({ dataRules: ON, files: [entry('a', { sheet_number: 'a1' })], autoRename: true });
  const replaced = { ...ON, sheetNumber: { case: 'upper' as const, separator: 'as-is' as const } };
  act(() => store().setDraftRules(replaced));
  expect(warning()).toBe('Auto Rename is on — applying will rewrite file names on disk.');
  act(() => store().setDraftRules(ON));
  expect(store().draftRules).toBeNull();
  expect(button('Revert').disabled).toBe(true);
  expect(warning()).toBeNull();
});

describe('no keystroke is lost', () => {
  const typeFind = (text: string) => {
    fireEvent.click(button('Add'));
    fireEvent.change(screen.getByRole('textbox', { name: 'Find' }), { target: { value: text } });
  };

  test('the field shows a keystroke at once; the store takes it at the next frame', async () => {
    show({ dataRules: ON, files: [entry('a', { sheet_number: 'a1' })] });
    typeFind('a');
    expect((screen.getByRole('textbox', { name: 'Find' }) as HTMLInputElement).value).toBe('a');
    expect(store().draftRules).toBeNull();
    await nextFrame();
    expect(store().draftRules?.replacements.map((r) => r.find)).toEqual(['a']);
  });

  test('Apply straight after typing saves what was typed', () => {
    const file = entry('a', { sheet_number: 'a1' });
    show({ dataRules: ON, files: [file] });
    typeFind('1');
    fireEvent.click(button('Apply'));
    expect(store().draftRules).toBeNull();
    expect(store().dataRules.replacements.map((r) => r.find)).toEqual(['1']);
    expect(store().files[0].effective).toEqual(applyDataRules(file.metadata, store().dataRules));
  });

  test('closing straight after typing hands the draft over before the rail closes', () => {
    show({ dataRules: ON });
    typeFind('z');
    onClose.mockImplementation(() => expect(store().draftRules?.replacements[0].find).toBe('z'));
    fireEvent.click(screen.getByRole('button', { name: 'Close (discards unapplied changes)' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

test('a bad regular expression is flagged only in regex mode', () => {
  show({ dataRules: { ...ON, replacements: [{ id: 'r', field: 'both', find: '([', replace: '', regex: true }] } });
  expect(screen.getByText('Not a valid pattern — this rule is ignored.')).toBeTruthy();
  fireEvent.click(screen.getByRole('checkbox', { name: 'Regex' }));
  expect(screen.queryByText('Not a valid pattern — this rule is ignored.')).toBeNull();
});

test('Reset is disabled when only enabled is set', () => {
  show({ dataRules: ON });
  expect(button('Reset').disabled).toBe(true);
});

test('Reset with the rules off clears every rule and keeps them off', async () => {
  show({ dataRules: { ...DEFAULT_DATA_RULES, sheetTitle: { case: 'title' } } });
  fireEvent.click(button('Reset'));
  await nextFrame();
  expect(JSON.stringify(store().draftRules)).toBe(JSON.stringify(DEFAULT_DATA_RULES));
  expect(button('Reset').disabled).toBe(true);
});

test('Revert drops the draft', async () => {
  show({ dataRules: ON });
  fireEvent.click(enabledSwitch());
  fireEvent.click(button('Revert'));
  expect(store().draftRules).toBeNull();
  await waitFor(() => expect(button('Revert').disabled).toBe(true));
});
