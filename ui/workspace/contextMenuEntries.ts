// What the row and viewer context menus offer for a file, as plain data: which entries are
// there, their labels, hints and whether they can be chosen. The menus only draw this.
import { formatShortcut } from '../foundation/keyBindings';
import type { FileEntry } from '../pipeline';

export type RowEntryId = 'accept' | 'retry' | 'rename' | 'export' | 'reveal' | 'open' | 'copy' | 'remove';

export interface MenuEntry<Id extends string> {
  id: Id;
  label: string;
  hint?: string;
  disabled: boolean;
}

export type RowMenuItem = MenuEntry<RowEntryId> | 'divider';

export interface RowMenuFacts {
  /** The file the menu was opened on. */
  file: FileEntry;
  /** The ids the menu acts on: the checked files when the file is one of them, else the file. */
  targets: readonly string[];
  files: readonly FileEntry[];
  autoRename: boolean;
  autoExport: boolean;
  isRenaming: boolean;
  isExporting: boolean;
  checkedCount: number;
  viewedMissing: boolean;
  hasViewed: boolean;
  anyExportable: boolean;
  isMac: boolean;
  canRevealPath(path?: string | null): boolean;
  revealLabel: string;
}

/** The targets a retry may take up: failed, or in progress past their polling time; in target order. */
export function failedTargets(targets: readonly string[], files: readonly FileEntry[]): string[] {
  const failed = new Set(files.filter((f) => f.status === 'failed' || f.polling_ended).map((f) => f.id));
  return targets.filter((id) => failed.has(id));
}

const counted = (single: string, many: (n: number) => string, n: number, multiple: boolean) =>
  multiple ? many(n) : single;

export function rowMenuItems(facts: RowMenuFacts): RowMenuItem[] {
  const { file, targets } = facts;
  const multiple = targets.length > 1;
  const failed = failedTargets(targets, facts.files);
  const items: RowMenuItem[] = [];

  if (!multiple && file.status === 'completed' && file.auto_fields.length > 0)
    items.push({ id: 'accept', label: 'Accept', disabled: false });
  if (failed.length > 0)
    items.push({ id: 'retry', label: counted('Retry', (n) => `Retry ${n} files`, failed.length, failed.length > 1), disabled: false });
  if (!facts.autoRename)
    items.push({
      id: 'rename',
      label: counted('Rename', (n) => `Rename ${n} files`, targets.length, multiple),
      hint: formatShortcut('Mod+S'),
      disabled: facts.isRenaming || (facts.checkedCount === 0 && (!facts.hasViewed || facts.viewedMissing)),
    });
  if (!facts.autoExport)
    items.push({
      id: 'export',
      label: counted('Export', (n) => `Export ${n} files`, targets.length, multiple),
      disabled: facts.isExporting || !facts.anyExportable,
    });
  if (items.length > 0) items.push('divider');

  if (!multiple) {
    const revealable = facts.canRevealPath(file.exported_path) || facts.canRevealPath(file.local_path);
    items.push({ id: 'reveal', label: facts.revealLabel, disabled: !revealable });
    items.push({ id: 'open', label: 'Open original PDF', disabled: !facts.canRevealPath(file.local_path) });
    items.push('divider');
    items.push({ id: 'copy', label: 'Copy', disabled: false });
    items.push('divider');
  }
  items.push({
    id: 'remove',
    label: counted('Remove from list', (n) => `Remove ${n} files from list`, targets.length, multiple),
    hint: facts.isMac ? '\u232B' : 'Del',
    disabled: false,
  });
  return items;
}

export type ViewerEntryId = 'rotateCW' | 'rotateCCW' | 'fitWidth' | 'fitPage' | 'actualSize' | 'reveal' | 'open' | 'copy';
export type ViewerMenuItem = MenuEntry<ViewerEntryId> | 'divider';

/** The viewer menu leaves out what cannot work rather than disabling it. */
export function viewerMenuItems(
  file: FileEntry,
  canRevealPath: (path?: string | null) => boolean,
  revealLabel: string,
): ViewerMenuItem[] {
  const entry = (id: ViewerEntryId, label: string, hint?: string): ViewerMenuItem => ({ id, label, hint, disabled: false });
  const items: ViewerMenuItem[] = [
    entry('rotateCW', 'Rotate right', formatShortcut('R')),
    entry('rotateCCW', 'Rotate left'),
    'divider',
    entry('fitWidth', 'Fit width', formatShortcut('Mod+2')),
    entry('fitPage', 'Fit page', formatShortcut('Mod+0')),
    entry('actualSize', 'Actual size'),
    'divider',
  ];
  if (canRevealPath(file.exported_path) || canRevealPath(file.local_path)) items.push(entry('reveal', revealLabel));
  if (canRevealPath(file.local_path)) items.push(entry('open', 'Open original PDF'));
  items.push(entry('copy', 'Copy'));
  return items;
}
