// What the workspace computes from the session and its own selection: the targets of the
// commands, whether renaming or exporting them would change anything, the review counts, the
// filter's visible rows. Each value is a plain function; `createDerivations` caches each one
// on its own inputs, so a change elsewhere (a dialog opening, the filter text) costs nothing.
import { isNumberedVariant, rulesHaveNoEffect, type DataRules } from '../naming';
import { isExportable } from '../output/exportToFolder';
import { outputName } from '../output/outputName';
import { pathBaseName } from '../output/pathBaseName';
import type { FileEntry } from '../pipeline';
import { hasStoredFields } from '../store/sessionFiles';
import { filterMatcher } from './fileTableFilter';
import type { Selection } from './selection';

export interface Naming {
  filenameTemplate: string;
  prefixWidth: number;
  prefixStart: number;
}

/** A file with its position in the whole list, which its rendered name depends on. */
export interface PlacedFile {
  file: FileEntry;
  index: number;
}

export function renderedName(file: FileEntry, index: number, naming: Naming): string {
  return outputName(file, index, naming.filenameTemplate, naming.prefixWidth, naming.prefixStart);
}

export function viewedIndex(files: readonly FileEntry[], selectedFileId: string | null): number {
  if (selectedFileId === null) return -1;
  return files.findIndex((f) => f.id === selectedFileId);
}

/** The checked files in list order when any are checked, else the viewed file, else none. */
export function targetFiles(files: readonly FileEntry[], selection: Selection): PlacedFile[] {
  if (selection.checkedIds.size > 0) {
    const out: PlacedFile[] = [];
    files.forEach((file, index) => {
      if (selection.checkedIds.has(file.id)) out.push({ file, index });
    });
    return out;
  }
  const index = viewedIndex(files, selection.selectedFileId);
  return index < 0 ? [] : [{ file: files[index], index }];
}

/**
 * A file a rename by hand may touch: its fields came from the service or from the user (a
 * file without any would get a bare number for a name), and no upload still reads its path.
 */
export function canRename(file: FileEntry): boolean {
  return !!file.local_path && file.status !== 'pending' && file.status !== 'uploading' && hasStoredFields(file);
}

/** Renaming this file would give it another name on disk. */
export function renameChanges(file: FileEntry, name: string): boolean {
  return canRename(file) && !isNumberedVariant(pathBaseName(file.local_path!), name);
}

/** Exporting this file would write a new or different copy. */
export function exportChanges(file: FileEntry, name: string): boolean {
  if (!isExportable(file)) return false;
  if (!file.exported_path) return true;
  if (!isNumberedVariant(pathBaseName(file.exported_path), name)) return true;
  return (file.exported_rotation ?? 0) !== (file.rotation ?? 0);
}

export function renameWouldChange(targets: readonly PlacedFile[], naming: Naming): boolean {
  return targets.some(({ file, index }) => renameChanges(file, renderedName(file, index, naming)));
}

export function exportWouldChange(targets: readonly PlacedFile[], naming: Naming): boolean {
  return targets.some(({ file, index }) => exportChanges(file, renderedName(file, index, naming)));
}

interface EntryFacts {
  index: number;
  naming: Naming;
  name: string;
  rename: boolean;
  export: boolean;
}

/**
 * A file's rendered name and what renaming or exporting it would change, remembered per list
 * entry. The store replaces an entry whenever it changes, so an entry seen before at the same
 * position under the same naming has the same facts: a status update of one file works out
 * one file again, not ten thousand.
 */
export function createEntryFacts(): (file: FileEntry, index: number, naming: Naming) => EntryFacts {
  const known = new WeakMap<FileEntry, EntryFacts>();
  return (file, index, naming) => {
    const facts = known.get(file);
    if (facts && facts.index === index && facts.naming === naming) return facts;
    const name = renderedName(file, index, naming);
    const fresh = { index, naming, name, rename: renameChanges(file, name), export: exportChanges(file, name) };
    known.set(file, fresh);
    return fresh;
  };
}

export function anyExportable(targets: readonly PlacedFile[]): boolean {
  return targets.some(({ file }) => isExportable(file));
}

export interface ReviewCounts {
  done: number;
  toReview: number;
}

export function reviewCounts(files: readonly FileEntry[]): ReviewCounts {
  let done = 0;
  let toReview = 0;
  for (const f of files) {
    if (f.auto_accepted) done++;
    if (f.status === 'completed' && f.auto_fields.length > 0) toReview++;
  }
  return { done, toReview };
}

/** The table's filter: the file name or any capture field contains the text, ignoring case. */
export function matchesFilter(file: FileEntry, query: string): boolean {
  return filterMatcher(query)(file);
}

export function visibleIds(files: readonly FileEntry[], query: string): string[] {
  if (query.trim() === '') return files.map((f) => f.id);
  const matches = filterMatcher(query);
  return files.filter(matches).map((f) => f.id);
}

export function activeRules(dataRules: DataRules, draftRules: DataRules | null): DataRules {
  return draftRules ?? dataRules;
}

/** Rules that would change something are set up but switched off. */
export function rulesOffBadge(rules: DataRules): boolean {
  return !rules.enabled && !rulesHaveNoEffect(rules);
}

export interface ReleaseLike {
  feature: boolean;
}

/** The release the "What's new" dialog opens on: the newest unseen one, else the newest. */
export function releaseToShow<R>(unseen: readonly R[], releases: readonly R[]): R | null {
  return unseen[0] ?? releases[0] ?? null;
}

export function featureRelease<R extends ReleaseLike>(unseen: readonly R[]): R | null {
  return unseen.find((r) => r.feature) ?? null;
}

export interface DerivationInputs extends Naming {
  files: readonly FileEntry[];
  selection: Selection;
  filterQuery: string;
  dataRules: DataRules;
  draftRules: DataRules | null;
}

export interface Derived {
  viewedFile: FileEntry | null;
  viewedIndex: number;
  targets: PlacedFile[];
  renameWouldChange: boolean;
  exportWouldChange: boolean;
  anyExportable: boolean;
  reviewCounts: ReviewCounts;
  filenamePreview: string;
  activeRules: DataRules;
  rulesOffBadge: boolean;
  visibleIds: string[];
  hasNext: boolean;
  hasPrevious: boolean;
}

/** Remembers its last inputs (compared by identity) and answers the cached value for them. */
function memo<A extends unknown[], R>(compute: (...args: A) => R): (...args: A) => R {
  let last: A | null = null;
  let value: R;
  return (...args: A) => {
    if (last === null || args.length !== last.length || args.some((a, i) => !Object.is(a, last![i]))) {
      value = compute(...args);
      last = args;
    }
    return value;
  };
}

/**
 * A cached derivation for one view. The list, the checks, the viewed id, the naming settings
 * and the rules are its inputs; each value is recomputed only when one of its own changes.
 */
export function createDerivations(): (inputs: DerivationInputs) => Derived {
  const naming = memo((filenameTemplate: string, prefixWidth: number, prefixStart: number): Naming => ({
    filenameTemplate,
    prefixWidth,
    prefixStart,
  }));
  const index = memo(viewedIndex);
  const targets = memo((files: readonly FileEntry[], checkedIds: ReadonlySet<string>, selectedFileId: string | null) =>
    targetFiles(files, { checkedIds, selectedFileId, anchor: null }),
  );
  const facts = createEntryFacts();
  const rename = memo((t: PlacedFile[], n: Naming) => t.some(({ file, index }) => facts(file, index, n).rename));
  const exportChange = memo((t: PlacedFile[], n: Naming) => t.some(({ file, index }) => facts(file, index, n).export));
  const exportable = memo(anyExportable);
  const counts = memo(reviewCounts);
  const preview = memo((file: FileEntry | null, at: number, n: Naming) => (file ? facts(file, at, n).name : ''));
  const rules = memo(activeRules);
  const badge = memo(rulesOffBadge);
  const visible = memo(visibleIds);

  return (inputs) => {
    const n = naming(inputs.filenameTemplate, inputs.prefixWidth, inputs.prefixStart);
    const at = index(inputs.files, inputs.selection.selectedFileId);
    const viewedFile = at < 0 ? null : inputs.files[at];
    const t = targets(inputs.files, inputs.selection.checkedIds, inputs.selection.selectedFileId);
    const active = rules(inputs.dataRules, inputs.draftRules);
    return {
      viewedFile,
      viewedIndex: at,
      targets: t,
      renameWouldChange: rename(t, n),
      exportWouldChange: exportChange(t, n),
      anyExportable: exportable(t),
      reviewCounts: counts(inputs.files),
      filenamePreview: preview(viewedFile, at, n),
      activeRules: active,
      rulesOffBadge: badge(active),
      visibleIds: visible(inputs.files, inputs.filterQuery),
      hasNext: at >= 0 && at < inputs.files.length - 1,
      hasPrevious: at > 0,
    };
  };
}
