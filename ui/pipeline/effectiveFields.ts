import { applyDataRules, type DataRules } from '../naming';
import type { SessionFile } from '../store/sessionFiles';
import type { EntryPatch, FileEntry, FileStoreData } from './fileStoreState';

/** The draft being edited when there is one, else the saved rules. */
export function activeRules(state: Pick<FileStoreData, 'draftRules' | 'dataRules'>): DataRules {
  return state.draftRules ?? state.dataRules;
}

export function withEffective<T extends SessionFile>(file: T, rules: DataRules): T & { effective: FileEntry['effective'] } {
  return { ...file, effective: applyDataRules(file.metadata ?? {}, rules, file.pinned_fields ?? []) };
}

/**
 * The entry merged with a patch. A field given as undefined is absent, as it is for the
 * database, except `error`, which it removes.
 */
export function mergeEntry(entry: FileEntry, patch: EntryPatch, rules: DataRules): FileEntry {
  const merged: Record<string, unknown> = { ...entry };
  for (const [key, value] of Object.entries(patch)) {
    if (value !== undefined) merged[key] = value;
    else if (key === 'error') delete merged.error;
  }
  return withEffective(merged as unknown as FileEntry, rules);
}

/** Stored JSON columns arrive as new copies of equal values; compare them by content. */
function sameValue(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Whether merging the patch would leave the entry as it is. */
export function changesNothing(entry: FileEntry, patch: EntryPatch): boolean {
  return Object.entries(patch).every(([key, value]) =>
    key === 'error' && value === undefined
      ? !Object.hasOwn(entry, 'error')
      : value === undefined || sameValue((entry as unknown as Record<string, unknown>)[key], value),
  );
}

/** The list with one entry patched, or the same list when the id is not in it or nothing changes. */
export function patchEntries(files: FileEntry[], id: string, patch: EntryPatch, rules: DataRules): FileEntry[] {
  const at = files.findIndex((f) => f.id === id);
  if (at < 0 || changesNothing(files[at], patch)) return files;
  const next = files.slice();
  next[at] = mergeEntry(files[at], patch, rules);
  return next;
}
