import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { useShortcuts } from '../foundation/useShortcuts';
import { sessionFile } from '../output/testFiles';
import type { FileEntry } from '../pipeline';
import type { SessionFile } from '../store/sessionFiles';
import { workspaceBindings, type BindingState } from './workspaceBindings';

const entry = (id: string, fields: Partial<SessionFile> = {}): FileEntry => {
  const file = sessionFile(id, fields);
  return { ...file, effective: file.metadata };
};

const FILES = [
  entry('a', { metadata: { sheet_number: 'A1' }, auto_fields: ['sheet_number'] }),
  entry('b', { metadata: { sheet_number: '  ' } }),
  entry('c'),
];

interface Setup {
  viewed?: string | null;
  checked?: number;
  files?: FileEntry[];
  captureArmed?: boolean;
  isRenaming?: boolean;
  autoRename?: boolean;
  viewportFocused?: boolean;
  noPreview?: boolean;
}

/** Mounts the bindings over a page with a table, a capture panel, a field and a drop-down. */
function setup(s: Setup = {}) {
  const calls: string[] = [];
  const log = (name: string) => (...args: unknown[]) =>
    void calls.push(args.length ? `${name} ${args.map((a) => JSON.stringify(a)).join(' ')}` : name);
  const files = s.files ?? FILES;
  const index = s.viewed == null ? -1 : files.findIndex((f) => f.id === s.viewed);
  const state: BindingState = {
    files,
    viewed: index < 0 ? null : files[index],
    viewedIndex: index,
    checkedCount: s.checked ?? 0,
    visibleIds: files.map((f) => f.id),
    captureArmed: s.captureArmed ?? false,
    isRenaming: s.isRenaming ?? false,
    autoRename: s.autoRename ?? false,
  };
  const preview = {
    zoomIn: log('zoomIn'), zoomOut: log('zoomOut'), fitPage: log('fitPage'), fitWidth: log('fitWidth'),
    actualSize: log('actualSize'), toggleMarquee: log('toggleMarquee'), rotateCW: log('rotateCW'),
    rotateCCW: log('rotateCCW'), pageNext: log('pageNext'), pagePrev: log('pagePrev'), panBy: log('panBy'),
    viewportHasFocus: () => s.viewportFocused ?? false,
  };
  const capture = {
    armField: log('armField'), disarmCapture: log('disarmCapture'), populateFromLine: log('populateFromLine'),
    restoreFieldFocus: log('restoreFieldFocus'), prepareAdvance: log('prepareAdvance'), flushEdits: async () => {},
  };
  const bindings = workspaceBindings({
    state: () => state,
    actions: {
      acceptAndNext: log('acceptAndNext'), moveReview: log('moveReview'), clearAllFields: log('clearAllFields'),
      renameTargets: log('renameTargets'), addFilesFromDialog: log('addFilesFromDialog'),
      toggleAllChecked: log('toggleAllChecked'), openShortcuts: log('openShortcuts'), viewFile: log('viewFile'),
      removeTargets: log('removeTargets'), clearChecks: log('clearChecks'), closeViewedFile: log('closeViewedFile'),
    },
    preview: () => (s.noPreview ? null : preview),
    capture: () => capture,
    isMac: false,
  });
  function Page() {
    useShortcuts(bindings);
    return (
      <div>
        <div data-file-table="" tabIndex={0} id="table" />
        <div data-capture-panel="">
          <input id="capture" />
        </div>
        <input id="field" />
        <button id="dropdown" role="combobox" />
        <button id="plain">b</button>
      </div>
    );
  }
  render(<Page />);
  return { calls, bindings };
}

afterEach(cleanup);

type Where = 'plain' | 'table' | 'capture' | 'field' | 'dropdown';

function press(where: Where, combo: string): KeyboardEvent {
  const parts = combo.split('+');
  const key = parts.pop()!;
  const target = document.getElementById(where)!;
  target.focus();
  const event = new KeyboardEvent('keydown', {
    key: key === 'Plus' ? '+' : key,
    ctrlKey: parts.includes('Ctrl'),
    shiftKey: parts.includes('Shift'),
    altKey: parts.includes('Alt'),
    bubbles: true,
    cancelable: true,
  });
  target.dispatchEvent(event);
  return event;
}

// [what, state, where, keys, calls, default action prevented]
const CASES: [string, Setup, Where, string, string[], boolean][] = [
  ['Mod+Enter accepts a file with extracted fields', { viewed: 'a' }, 'capture', 'Ctrl+Enter', ['acceptAndNext'], true],
  ['Mod+Enter moves on from a file without them', { viewed: 'b' }, 'plain', 'Ctrl+Enter', ['moveReview "next"'], true],
  ['Mod+Enter with nothing viewed is passed on', {}, 'plain', 'Ctrl+Enter', [], false],
  ['Mod+Up while typing', { viewed: 'b' }, 'field', 'Ctrl+ArrowUp', ['moveReview "prev"'], true],
  ['Mod+Down while typing', { viewed: 'b' }, 'capture', 'Ctrl+ArrowDown', ['moveReview "next"'], true],
  ['Alt+Left', { viewed: 'b' }, 'field', 'Alt+ArrowLeft', ['moveReview "prev"'], true],
  ['Alt+Right', { viewed: 'b' }, 'plain', 'Alt+ArrowRight', ['moveReview "next"'], true],
  ['Mod+Shift+Down is left to the table', { viewed: 'b' }, 'table', 'Ctrl+Shift+ArrowDown', [], false],
  ['Mod+Backspace in the capture panel clears', { viewed: 'a' }, 'capture', 'Ctrl+Backspace', ['clearAllFields'], true],
  ['Mod+Backspace outside fields clears', { viewed: 'a' }, 'plain', 'Ctrl+Backspace', ['clearAllFields'], true],
  ['Mod+Backspace in another field keeps its text meaning', { viewed: 'a' }, 'field', 'Ctrl+Backspace', [], false],
  ['Mod+Backspace with only blank values', { viewed: 'b' }, 'plain', 'Ctrl+Backspace', [], false],
  ['Mod+S renames the viewed file', { viewed: 'b' }, 'field', 'Ctrl+s', ['renameTargets "selection"'], true],
  ['Mod+S while a rename runs: nothing, still consumed', { viewed: 'b', isRenaming: true }, 'plain', 'Ctrl+s', [], true],
  ['Mod+S with automatic rename on: nothing, still consumed', { viewed: 'b', autoRename: true }, 'plain', 'Ctrl+s', [], true],
  ['Mod+S with nothing viewed or checked', {}, 'plain', 'Ctrl+s', [], true],
  ['Mod+Shift+S renames all', {}, 'plain', 'Ctrl+Shift+S', ['renameTargets "all"'], true],
  ['Mod+O adds files, even while typing', {}, 'field', 'Ctrl+o', ['addFilesFromDialog'], true],
  ['Mod+A checks the visible rows', {}, 'plain', 'Ctrl+a', ['toggleAllChecked ["a","b","c"]'], true],
  ['Mod+A in a field selects its text', {}, 'field', 'Ctrl+a', [], false],
  ['Mod+A with an empty list', { files: [] }, 'plain', 'Ctrl+a', [], false],
  ['? with Shift', {}, 'plain', 'Shift+?', ['openShortcuts'], true],
  ['? without Shift', {}, 'plain', '?', ['openShortcuts'], true],
  ['? typed in a field is typed', {}, 'field', 'Shift+?', [], false],
  ['F1 while typing', {}, 'field', 'F1', ['openShortcuts'], true],
  ['Mod+= in a field', {}, 'field', 'Ctrl+=', ['zoomIn'], true],
  ['Mod++ and Mod+Shift++', {}, 'plain', 'Ctrl+Plus', ['zoomIn'], true],
  ['Mod+Shift++', {}, 'plain', 'Ctrl+Shift+Plus', ['zoomIn'], true],
  ['Mod+-', {}, 'plain', 'Ctrl+-', ['zoomOut'], true],
  ['= with a file viewed', { viewed: 'a' }, 'plain', '=', ['zoomIn'], true],
  ['+ typed in a field is typed', { viewed: 'a' }, 'field', 'Shift+Plus', [], false],
  ['- with nothing viewed', {}, 'plain', '-', [], false],
  ['Mod+0', {}, 'plain', 'Ctrl+0', ['fitPage'], true],
  ['Mod+1', {}, 'plain', 'Ctrl+1', ['actualSize'], true],
  ['Mod+2', {}, 'plain', 'Ctrl+2', ['fitWidth'], true],
  ['Mod+0 with no preview mounted does nothing', { files: [], noPreview: true }, 'plain', 'Ctrl+0', [], true],
  ['z', { viewed: 'a' }, 'table', 'z', ['toggleMarquee'], true],
  ['c on the table arms the sheet number', { viewed: 'a' }, 'table', 'c', ['armField "sheet_number"'], true],
  ['c typed in a capture field is typed', { viewed: 'a' }, 'capture', 'c', [], false],
  ['r', { viewed: 'a' }, 'plain', 'r', ['rotateCW'], true],
  ['Shift+R', { viewed: 'a' }, 'plain', 'Shift+R', ['rotateCCW'], true],
  ['PageDown', { viewed: 'a' }, 'plain', 'PageDown', ['pageNext'], true],
  ['PageUp', { viewed: 'a' }, 'plain', 'PageUp', ['pagePrev'], true],
  ['Up pans the focused viewport', { viewed: 'a', viewportFocused: true }, 'plain', 'ArrowUp', ['panBy 0 -40'], true],
  ['Down pans', { viewed: 'a', viewportFocused: true }, 'plain', 'ArrowDown', ['panBy 0 40'], true],
  ['Left pans', { viewed: 'a', viewportFocused: true }, 'plain', 'ArrowLeft', ['panBy -40 0'], true],
  ['Right pans', { viewed: 'a', viewportFocused: true }, 'plain', 'ArrowRight', ['panBy 40 0'], true],
  ['Left without the viewport is passed on', { viewed: 'a' }, 'plain', 'ArrowLeft', [], false],
  ['Down with nothing viewed views the first file', {}, 'plain', 'ArrowDown', ['viewFile "a"'], true],
  ['Up with nothing viewed does nothing, consumed', {}, 'plain', 'ArrowUp', [], true],
  ['Down from the middle', { viewed: 'b' }, 'plain', 'ArrowDown', ['viewFile "c"'], true],
  ['Up from the middle', { viewed: 'b' }, 'plain', 'ArrowUp', ['viewFile "a"'], true],
  ['Down at the last file', { viewed: 'c' }, 'plain', 'ArrowDown', [], true],
  ['Down inside the table is the table\'s', { viewed: 'b' }, 'table', 'ArrowDown', [], false],
  ['Down with an empty list', { files: [] }, 'plain', 'ArrowDown', [], false],
  ['Delete removes the targets', { viewed: 'b' }, 'table', 'Delete', ['removeTargets'], true],
  ['Backspace removes the checked files', { checked: 2 }, 'plain', 'Backspace', ['removeTargets'], true],
  ['Delete with nothing checked or viewed is passed on', {}, 'plain', 'Delete', [], false],
  ['Backspace while typing is typing', { viewed: 'b' }, 'field', 'Backspace', [], false],
  ['Escape disarms capture first', { viewed: 'a', captureArmed: true, checked: 0 }, 'capture', 'Escape', ['disarmCapture'], true],
  ['Escape then leaves the field', { viewed: 'a' }, 'capture', 'Escape', [], true],
  ['Escape then clears the checks', { checked: 2 }, 'plain', 'Escape', ['clearChecks'], true],
  ['Escape then closes the viewed file', { viewed: 'a' }, 'plain', 'Escape', ['closeViewedFile'], true],
  ['Escape with nothing left is passed on', {}, 'plain', 'Escape', [], false],
  // A drop-down's own keys.
  ['Down in a drop-down picks its next option', { viewed: 'a' }, 'dropdown', 'ArrowDown', [], false],
  ['Escape in a drop-down closes it only', { viewed: 'a' }, 'dropdown', 'Escape', [], false],
  ['PageDown in a drop-down', { viewed: 'a' }, 'dropdown', 'PageDown', [], false],
  ['Mod+Down in a drop-down still moves the review', { viewed: 'a' }, 'dropdown', 'Ctrl+ArrowDown', ['moveReview "next"'], true],
  ['r in a drop-down still rotates', { viewed: 'a' }, 'dropdown', 'r', ['rotateCW'], true],
];

describe('workspace key bindings', () => {
  it.each(CASES)('%s', (_, state, where, keys, expected, prevented) => {
    const { calls } = setup(state);
    const event = press(where, keys);
    expect(calls).toEqual(expected);
    expect(event.defaultPrevented).toBe(prevented);
  });

  it('Escape in a field takes the focus out of it', () => {
    setup({ viewed: 'a' });
    press('capture', 'Escape');
    expect(document.activeElement?.id).not.toBe('capture');
  });

  it('no binding fires while a dialog is open', () => {
    const { calls } = setup({ viewed: 'a', checked: 0 });
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    document.body.append(dialog);
    try {
      expect(press('plain', 'Escape').defaultPrevented).toBe(false);
      expect(press('plain', 'F1').defaultPrevented).toBe(false);
      expect(calls).toEqual([]);
    } finally {
      dialog.remove();
    }
  });

  it('lists every described binding under a group, with the remove key named for the platform', () => {
    const { bindings } = setup();
    const described = bindings.filter((b) => b.description);
    expect(described.every((b) => b.group)).toBe(true);
    expect(described.map((b) => b.description)).toHaveLength(25);
    expect(bindings.find((b) => b.key === 'Delete')?.display).toBe('Delete');
  });
});
