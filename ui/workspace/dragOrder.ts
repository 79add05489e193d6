// Where a dragged row lands and what the list looks like afterwards. Drop positions come from
// the virtualiser's offsets, so rows that are not drawn are still places to drop on.
import { arrayMove } from '@dnd-kit/sortable';

export interface RowSpan {
  start: number;
  size: number;
}

/**
 * The index of the row whose centre is closest to `centre`; rows are in order and do not
 * overlap, so a binary search finds it.
 */
export function closestRow(rows: readonly RowSpan[], centre: number): number {
  if (rows.length === 0) return -1;
  let low = 0;
  let high = rows.length - 1;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (rows[mid].start + rows[mid].size / 2 < centre) low = mid + 1;
    else high = mid;
  }
  if (low > 0) {
    const before = rows[low - 1];
    const here = rows[low];
    if (centre - (before.start + before.size / 2) <= here.start + here.size / 2 - centre) return low - 1;
  }
  return low;
}

/** How far a row moves aside while the row at `from` is held over the place `to`. */
export function rowShift(index: number, from: number, to: number, draggedSize: number): number {
  if (from < 0 || to < 0 || index === from) return 0;
  if (from < to && index > from && index <= to) return -draggedSize;
  if (to < from && index >= to && index < from) return draggedSize;
  return 0;
}

/**
 * The whole list with one file moved onto another's place, built from the list as it is now
 * (a file added during the drag stays in); null when nothing moves.
 */
export function movedOrder(ids: readonly string[], movedId: string, ontoId: string): string[] | null {
  const from = ids.indexOf(movedId);
  const to = ids.indexOf(ontoId);
  if (from < 0 || to < 0 || from === to) return null;
  return arrayMove([...ids], from, to);
}

export function movedByPosition(ids: readonly string[], from: number, to: number): string[] | null {
  if (from === to || from < 0 || to < 0 || from >= ids.length || to >= ids.length) return null;
  return arrayMove([...ids], from, to);
}
