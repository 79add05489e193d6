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

/** The entry merged with a patch; an `error` present as undefined is removed, not kept. */
export function mergeEntry(entry: FileEntry, patch: EntryPatch, rules: DataRules): FileEntry {
  const merged = { ...entry, ...patch } as FileEntry;
  if (Object.hasOwn(patch, 'error') && patch.error === undefined) delete merged.error;
  return withEffective(merged, rules);
}

/** The list with one entry patched, or the same list when the id is not in it. */
export function patchEntries(files: FileEntry[], id: string, patch: EntryPatch, rules: DataRules): FileEntry[] {
  const at = files.findIndex((f) => f.id === id);
  if (at < 0) return files;
  const next = files.slice();
  next[at] = mergeEntry(files[at], patch, rules);
  return next;
}
