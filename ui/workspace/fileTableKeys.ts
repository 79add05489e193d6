// The file table's own keys, as a plain function from a key press to what the table does.
// The workspace's global bindings run first; what they handled arrives here already
// prevented and is left alone.

export interface TableKey {
  key: string;
  shiftKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  defaultPrevented: boolean;
  /** The key happened on an input, button or check box inside the row. */
  onControl: boolean;
}

export interface TableKeyContext {
  /** Index of the key's row among the visible rows; -1 when it is not one of them. */
  row: number;
  visibleCount: number;
  filterActive: boolean;
  /** The row's position in the whole list. */
  position: number;
  listLength: number;
}

export type TableKeyAction =
  /** Move the row's file in the whole list and keep the focus on it. */
  | { kind: 'move'; from: number; to: number }
  /** Check the visible row as a Shift range step and focus it. */
  | { kind: 'check-range'; row: number }
  /** Flip the key's row's check. */
  | { kind: 'toggle'; row: number }
  /** View the visible row, scroll to it and focus it. */
  | { kind: 'view'; row: number; focus: boolean }
  /** The default is prevented and nothing else happens. */
  | { kind: 'consume' };

/** Answers null for keys the table leaves alone (their default is not prevented). */
export function tableKeyAction(e: TableKey, ctx: TableKeyContext): TableKeyAction | null {
  if (e.defaultPrevented || ctx.row < 0) return null;
  if (e.onControl && (e.key === ' ' || e.key === 'Enter')) return null;
  const command = e.metaKey || e.ctrlKey;
  const last = ctx.visibleCount - 1;

  if ((e.key === 'ArrowUp' || e.key === 'ArrowDown') && !e.altKey) {
    const step = e.key === 'ArrowUp' ? -1 : 1;
    if (command && e.shiftKey) {
      const to = ctx.position + step;
      if (ctx.filterActive || to < 0 || to >= ctx.listLength) return { kind: 'consume' };
      return { kind: 'move', from: ctx.position, to };
    }
    if (e.shiftKey) {
      const row = ctx.row + step;
      return row < 0 || row > last ? { kind: 'consume' } : { kind: 'check-range', row };
    }
    if (command) return null;
    return { kind: 'view', row: Math.min(last, Math.max(0, ctx.row + step)), focus: true };
  }
  if (e.key === ' ') return { kind: 'toggle', row: ctx.row };
  if (e.key === 'Enter' && !command) return { kind: 'view', row: ctx.row, focus: false };
  if (e.key === 'Home') return { kind: 'view', row: 0, focus: true };
  if (e.key === 'End') return { kind: 'view', row: last, focus: true };
  return null;
}
