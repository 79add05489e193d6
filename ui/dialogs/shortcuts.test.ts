import { afterEach, describe, expect, it, vi } from 'vitest';
import type { KeyBinding } from '../foundation/keyBindings';
import { formatShortcut } from '../foundation/keyBindings';
import { shortcutGroups, TABLE_SHORTCUT_ROWS } from './shortcuts';

const run = () => {};
const b = (key: string, extra: Partial<KeyBinding> = {}): KeyBinding => ({ key, run, ...extra });

afterEach(() => vi.restoreAllMocks());

const titles = (bindings: KeyBinding[]) => shortcutGroups(bindings).map((g) => g.title);

describe('shortcutGroups', () => {
  it.each([
    ['no bindings: the table rows alone', [], ['Table']],
    [
      'fixed order whatever the list order; unknown groups last, in order of first use',
      [
        b('x', { group: 'Extras', description: 'x' }),
        b('g', { group: 'Global', description: 'g' }),
        b('y', { group: 'Another', description: 'y' }),
        b('v', { group: 'Viewer', description: 'v' }),
        b('r', { group: 'Review loop', description: 'r' }),
      ],
      ['Review loop', 'Table', 'Viewer', 'Global', 'Extras', 'Another'],
    ],
    ['no group: under Global', [b('q', { description: 'q' })], ['Table', 'Global']],
    ['no description: not listed', [b('q', { group: 'Viewer' }), b('w', { group: 'Extras' })], ['Table']],
  ])('%s', (_, bindings, expected) => expect(titles(bindings)).toEqual(expected));

  it('rows keep list order, then the table rows follow the bindings of the Table group', () => {
    const groups = shortcutGroups([
      b('ArrowUp', { group: 'Table', description: 'View the previous file', display: 'Up' }),
      b('s', { mod: true, shift: true, group: 'Global', description: 'Rename all' }),
      b('Delete', { group: 'Table', description: 'Remove' }),
      b('Backspace', { group: 'Table' }),
    ]);
    const table = groups.find((g) => g.title === 'Table')!;
    expect(table.rows.map((r) => r.description)).toEqual([
      'View the previous file',
      'Remove',
      ...TABLE_SHORTCUT_ROWS.map((r) => r.description),
    ]);
    expect(table.rows[0].keys).toEqual(['Up']);
    expect(groups.find((g) => g.title === 'Global')!.rows[0].keys).toEqual(['Mod+Shift+S']);
  });

  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', ['⌘⇧↑', '⌘⇧↓']],
    ['Mozilla/5.0 (X11; Linux x86_64)', ['Ctrl+Shift+↑', 'Ctrl+Shift+↓']],
  ])('the row move keys on %s', (ua, caps) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ua);
    const move = shortcutGroups([])[0].rows.find((r) => r.description === 'Move the row up / down')!;
    expect(move.keys.map(formatShortcut)).toEqual(caps);
  });
});
