import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { KeyBinding } from '../foundation/keyBindings';
import { ShortcutsDialog } from './ShortcutsDialog';
import { TestProviders } from './testFiles';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const run = () => {};
const BINDINGS: KeyBinding[] = [
  { key: 'Enter', mod: true, group: 'Review loop', description: 'Accept & move to the next file', run },
  { key: 'ArrowLeft', alt: true, run },
  { key: 'Delete', group: 'Table', description: 'Remove from the list (files on disk are kept)', run },
];

function show(ua: string) {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ua);
  render(
    <TestProviders>
      <ShortcutsDialog open bindings={BINDINGS} onClose={() => {}} />
    </TestProviders>,
  );
}

const group = (title: string) => document.querySelector(`[data-shortcut-group="${title}"]`)!;
const caps = (row: Element) => Array.from(row.querySelectorAll('kbd'), (k) => k.textContent);

describe('ShortcutsDialog', () => {
  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64)', ['Ctrl+Enter'], ['Ctrl+Shift+↑', 'Ctrl+Shift+↓'], false],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', ['⌘↵'], ['⌘⇧↑', '⌘⇧↓'], true],
  ])('on %s', (ua, accept, move, macNote) => {
    show(ua);
    const titles = Array.from(document.querySelectorAll('[data-shortcut-group]'), (g) => g.getAttribute('data-shortcut-group'));
    expect(titles).toEqual(['Review loop', 'Table']);
    const keyCells = (title: string) => Array.from(group(title).querySelectorAll('[data-shortcut-keys]'));
    expect(caps(keyCells('Review loop')[0])).toEqual(accept);
    const table = keyCells('Table');
    expect(table).toHaveLength(6);
    const last = table[table.length - 1];
    expect(caps(last)).toEqual(move);
    expect(last.textContent).toBe(move.join('/'));
    const note = document.body.textContent!;
    expect(note).toContain('Single-letter keys work whenever you’re not typing in a field.');
    expect(note.includes('⌘ = Command, ⇧ = Shift, ⌥ = Option.')).toBe(macNote);
  });
});
