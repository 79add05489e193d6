import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { useCreditsStore } from '../foundation/creditsStore';
import { useUpdaterStore } from '../dialogs/updaterStore';
import { DEFAULT_DATA_RULES } from '../naming';
import { sessionFile } from '../output/testFiles';
import { FileStore, type FileEntry } from '../pipeline';
import { createDerivations } from './derivedValues';
import { EMPTY_SELECTION } from './selection';
import { WorkspaceToolbar, type ToolbarActions } from './WorkspaceToolbar';

const files: FileEntry[] = ['a', 'b', 'c'].map((id, i) => ({
  ...sessionFile(id, { auto_accepted: i === 0, auto_fields: i === 1 ? ['sheet_number'] : [] }),
  effective: {},
}));

const actions = new Proxy({}, { get: () => vi.fn() }) as ToolbarActions;

function show() {
  const state = FileStore.getState();
  const derived = createDerivations()({ ...state, selection: EMPTY_SELECTION, filterQuery: '' });
  render(
    <FluentProvider theme={webLightTheme}>
      <WorkspaceToolbar
        derived={derived}
        checked={0}
        viewedMissing={false}
        filterQuery=""
        rulesRailOpen={false}
        outOfCredits={false}
        unseen={false}
        hasRelease={false}
        actions={actions}
      />
    </FluentProvider>,
  );
}

const buttons = () => screen.getAllByRole('button').map((b) => b.textContent);

beforeEach(() => {
  FileStore.setState({ files, autoRename: false, autoExport: false, autoAccept: false, dataRules: DEFAULT_DATA_RULES });
  useCreditsStore.setState({ balance: null, low: false });
  useUpdaterStore.setState({ updateReady: null, isInstalling: false, checkState: 'idle' });
});
afterEach(cleanup);

describe('WorkspaceToolbar', () => {
  it('with files but nothing checked or viewed: no remove button, and the commands disabled', () => {
    show();
    expect(buttons()).toEqual(['', 'Add Files', 'Settings', 'Export File', 'Rename File', 'Data Rules']);
    expect(screen.getByRole('button', { name: 'Export File' }).hasAttribute('disabled')).toBe(true);
    // Disabled yet focusable.
    expect(screen.getByRole('button', { name: 'Rename File' }).getAttribute('aria-disabled')).toBe('true');
    expect(screen.getByText('3 files')).toBeTruthy();
  });

  it.each([
    [{ autoExport: true }, ['Auto: Export', 'Rename File'], ['Export File'], false],
    [{ autoExport: true, autoAccept: true }, ['Auto: Export', 'Rename File'], ['Export File'], true],
    [{ autoRename: true, autoExport: true, autoAccept: true }, ['Auto: Rename · Export'], ['Export File', 'Rename File'], true],
    [{ autoAccept: true }, ['Export File', 'Rename File'], [], false],
  ])('automation %j', (settings, present, absent, counts) => {
    FileStore.setState(settings);
    show();
    for (const name of present) expect(buttons()).toContain(name);
    for (const name of absent) expect(buttons()).not.toContain(name);
    expect(screen.queryByText('1 done · 1 to review') !== null).toBe(counts);
  });

  it.each([
    [{ balance: 0, low: true }, 'Out of credits'],
    [{ balance: 1, low: true }, '1 credit left'],
    [{ balance: 7, low: false }, null],
    [{ balance: null, low: true }, null],
  ])('credits %j read %j', (credits, caption) => {
    useCreditsStore.setState(credits);
    show();
    const shown = screen.queryAllByText(/credits? left|Out of credits/).map((el) => el.textContent);
    expect(shown).toEqual(caption ? [caption] : []);
  });

  it('offers a staged update, and shows the install running', () => {
    useUpdaterStore.setState({ updateReady: '0.7.0' });
    show();
    expect(screen.getByRole('button', { name: 'Install update' })).toBeTruthy();
    cleanup();
    useUpdaterStore.setState({ isInstalling: true });
    show();
    expect(screen.getByRole('button', { name: 'Installing…' }).hasAttribute('disabled')).toBe(true);
  });

  it('marks rules that are set up but off', () => {
    FileStore.setState({ dataRules: { ...DEFAULT_DATA_RULES, sheetTitle: { case: 'upper' } } });
    show();
    expect(screen.getByText('Off')).toBeTruthy();
  });
});
