// The rows of the keyboard shortcuts dialog, taken from the same binding list that drives the
// keys, so the dialog cannot list a shortcut that does not work.
import { describeBinding, type KeyBinding } from '../foundation/keyBindings';

export interface ShortcutRow {
  /** Combinations in "Mod+Shift+Key" notation; several are alternatives. */
  keys: string[];
  description: string;
}

export interface ShortcutGroup {
  title: string;
  rows: ShortcutRow[];
}

export const SHORTCUT_GROUP_ORDER = ['Review loop', 'Table', 'Viewer', 'Global'] as const;

/** The file table's own keys, which it handles itself rather than through bindings. */
export const TABLE_SHORTCUT_ROWS: readonly ShortcutRow[] = [
  { keys: ['Space'], description: 'Check / uncheck the focused row' },
  { keys: ['Enter'], description: 'View the focused row' },
  { keys: ['Shift+Up', 'Shift+Down'], description: 'Extend the checked range' },
  { keys: ['Home', 'End'], description: 'First / last row' },
  { keys: ['Mod+Shift+Up', 'Mod+Shift+Down'], description: 'Move the row up / down' },
];

export function shortcutGroups(bindings: readonly KeyBinding[]): ShortcutGroup[] {
  const groups = new Map<string, ShortcutRow[]>();
  const rowsOf = (title: string) => {
    let rows = groups.get(title);
    if (!rows) groups.set(title, (rows = []));
    return rows;
  };
  for (const binding of bindings) {
    if (!binding.description) continue;
    rowsOf(binding.group || 'Global').push({ keys: [describeBinding(binding)], description: binding.description });
  }
  rowsOf('Table').push(...TABLE_SHORTCUT_ROWS.map((row) => ({ keys: [...row.keys], description: row.description })));
  const fixed: readonly string[] = SHORTCUT_GROUP_ORDER;
  const titles = [
    ...SHORTCUT_GROUP_ORDER.filter((title) => groups.has(title)),
    ...[...groups.keys()].filter((title) => !fixed.includes(title)),
  ];
  return titles.map((title) => ({ title, rows: groups.get(title)! }));
}
