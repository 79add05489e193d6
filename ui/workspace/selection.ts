// The workspace's selection: one viewed file or a set of checked files, never both. Each
// operation takes the current selection and answers the next one; nothing here is mutated.

export interface Selection {
  /** The file shown in the preview and the capture panel. */
  selectedFileId: string | null;
  /** The ticked files; a set keeps the order they were ticked in. */
  checkedIds: ReadonlySet<string>;
  /** List position of the last single check: where a Shift range starts. */
  anchor: number | null;
}

export const EMPTY_SELECTION: Selection = Object.freeze({
  selectedFileId: null,
  checkedIds: new Set<string>(),
  anchor: null,
});

export function viewFile(selection: Selection, id: string): Selection {
  return {
    selectedFileId: id,
    checkedIds: selection.checkedIds.size > 0 ? new Set() : selection.checkedIds,
    anchor: null,
  };
}

/**
 * Flips one check, or with Shift adds the whole range from the anchor; `ids` is the list in
 * list order, so a range also takes files a filter hides between its ends.
 */
export function toggleChecked(
  selection: Selection,
  ids: readonly string[],
  id: string,
  position: number,
  shift: boolean,
): Selection {
  const checkedIds = new Set(selection.checkedIds);
  if (shift && selection.anchor !== null) {
    const from = Math.max(0, Math.min(selection.anchor, position));
    const to = Math.min(ids.length - 1, Math.max(selection.anchor, position));
    for (let i = from; i <= to; i++) checkedIds.add(ids[i]);
  } else if (checkedIds.has(id)) {
    checkedIds.delete(id);
  } else {
    checkedIds.add(id);
  }
  return { selectedFileId: null, checkedIds, anchor: position };
}

/** Unchecks the given files when all of them are checked, else checks them all. */
export function toggleAllChecked(selection: Selection, ids: readonly string[]): Selection {
  // With nothing visible there is nothing to toggle; the viewed file stays too.
  if (ids.length === 0) return selection;
  const checkedIds = new Set(selection.checkedIds);
  const allChecked = ids.every((id) => checkedIds.has(id));
  for (const id of ids) {
    if (allChecked) checkedIds.delete(id);
    else checkedIds.add(id);
  }
  return { selectedFileId: null, checkedIds, anchor: selection.anchor };
}

export function clearChecks(selection: Selection): Selection {
  if (selection.checkedIds.size === 0 && selection.anchor === null) return selection;
  return { ...selection, checkedIds: new Set(), anchor: null };
}

export function clearAll(): Selection {
  return { selectedFileId: null, checkedIds: new Set(), anchor: null };
}

/** Drops the removed files from the checks and closes the viewed file when it is among them. */
export function withoutFiles(selection: Selection, removed: readonly string[]): Selection {
  const gone = new Set(removed);
  const checkedIds = new Set([...selection.checkedIds].filter((id) => !gone.has(id)));
  const selectedFileId =
    selection.selectedFileId !== null && gone.has(selection.selectedFileId) ? null : selection.selectedFileId;
  return { selectedFileId, checkedIds, anchor: selection.anchor };
}

/**
 * Follows a change of the list. Checks of files that are gone are dropped (the same
 * selection comes back when none is). When files were added, removed or moved, the anchor's
 * position no longer names the file it did, so it is cleared; a status update keeps it.
 */
export function followList(selection: Selection, previous: readonly string[], next: readonly string[]): Selection {
  const sameOrder = previous.length === next.length && previous.every((id, i) => id === next[i]);
  let result = selection;
  if (!sameOrder) {
    const present = new Set(next);
    const kept = [...selection.checkedIds].filter((id) => present.has(id));
    const checkedIds = kept.length === selection.checkedIds.size ? selection.checkedIds : new Set(kept);
    if (checkedIds !== selection.checkedIds || selection.anchor !== null) {
      result = { ...selection, checkedIds, anchor: null };
    }
  }
  return result;
}

/** The files commands act on: the checked ones in list order, else the viewed one. */
export function targetIds(selection: Selection, ids: readonly string[]): string[] {
  if (selection.checkedIds.size > 0) return ids.filter((id) => selection.checkedIds.has(id));
  if (selection.selectedFileId !== null && ids.includes(selection.selectedFileId)) return [selection.selectedFileId];
  return [];
}

/** A row menu over one of the checked files acts on all of them; over any other, on that file. */
export function rowMenuTargetIds(selection: Selection, ids: readonly string[], fileId: string): string[] {
  if (selection.checkedIds.size > 0 && selection.checkedIds.has(fileId)) {
    return ids.filter((id) => selection.checkedIds.has(id));
  }
  return [fileId];
}
