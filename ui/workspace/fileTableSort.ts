// The one-time sort by a column: the list is put in order once and then left alone. One
// collator serves every comparison; creating one per comparison is many times slower.
import { effectiveMetadata } from '../naming';
import type { FileEntry } from '../pipeline';
import { EditableFields } from '../store/sessionFiles';

export type SortColumn = 'file' | 'sheet_number' | 'sheet_title';
export type SortDirection = 'asc' | 'desc';

export interface LastSort {
  column: SortColumn;
  direction: SortDirection;
}

export interface SortDescriptor {
  column: SortColumn;
  label: string;
  value(file: FileEntry): string;
}

const fieldValue = (key: string) => (file: FileEntry) => String(effectiveMetadata(file)[key] ?? '');

export const SORT_DESCRIPTORS: readonly SortDescriptor[] = [
  { column: 'file', label: 'file name', value: (file) => file.filename },
  ...EditableFields.map(({ key, label }) => ({ column: key as SortColumn, label: label.toLowerCase(), value: fieldValue(key) })),
];

export function sortDescriptor(column: SortColumn): SortDescriptor {
  return SORT_DESCRIPTORS.find((d) => d.column === column) as SortDescriptor;
}

/** Digits compare as numbers ("A2" before "A10"); letter case and accents are ignored. */
export const sortCollator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

export function nextDirection(last: LastSort | null, column: SortColumn): SortDirection {
  return last?.column === column && last.direction === 'asc' ? 'desc' : 'asc';
}

/**
 * The whole list in the column's order: the files with a value sorted (reversed for "desc"),
 * then the blank ones in the order they had, in both directions.
 */
export function sortedIds(files: readonly FileEntry[], column: SortColumn, direction: SortDirection): string[] {
  const { value } = sortDescriptor(column);
  const filled: { id: string; key: string }[] = [];
  const blank: string[] = [];
  for (const file of files) {
    const key = value(file);
    if (key.trim() === '') blank.push(file.id);
    else filled.push({ id: file.id, key });
  }
  filled.sort((a, b) => sortCollator.compare(a.key, b.key));
  if (direction === 'desc') filled.reverse();
  return [...filled.map((f) => f.id), ...blank];
}
