// Gives a renamed file back the name it had before this application first renamed it.
import { isInShell } from '../foundation/environment';
import { loadBinding } from '../foundation/loadBinding';
import { pathBaseName, splitPath } from '../output/pathBaseName';
import { listFolder } from '../output/renameSourceFiles';
import { getAppState } from '../store/appState';
import { parsePendingRenames, PENDING_RENAMES_KEY, renameJournal } from './diskJournal';
import type { StoreContext } from './fileStoreState';

// A folder holding ten thousand numbered variants of one name is a runaway, not a folder.
const LAST_NUMBER = 10_000;

/** `name` with " (n)" before its extension; a name whose only dot leads it has none. */
function numbered(name: string, n: number): string {
  const dot = name.lastIndexOf('.');
  if (dot <= 0) return `${name} (${n})`;
  return `${name.slice(0, dot)} (${n})${name.slice(dot)}`;
}

export async function restoreOriginalName(ctx: StoreContext, id: string): Promise<boolean> {
  if (!isInShell()) return false;
  // Behind any rename run (which works from the paths it read as it started) and any change
  // of the file under way, so nothing moves the file from a path it no longer has.
  return ctx.enqueueRename(() => ctx.enqueueFile(id, () => restore(ctx, id)));
}

async function restore(ctx: StoreContext, id: string): Promise<boolean> {
  const entry = ctx.get().files.find((f) => f.id === id);
  if (!entry || !entry.local_path || !entry.original_filename) return false;
  const original = entry.original_filename;
  const path = entry.local_path;
  const { folder, name: present } = splitPath(path);
  if (pathBaseName(path) === original) return false;
  // The name comes from the database; one that is not a plain file name must not move the
  // file into another folder.
  if (/[/\\]/.test(original) || original === '.' || original === '..') return false;

  const fs = await loadBinding('fs');
  // The file itself, in whatever letter case, does not block its own name.
  const taken = async (candidate: string) =>
    candidate.toLowerCase() !== present.toLowerCase() && (await fs.exists(folder + candidate));

  let candidate = original;
  for (let n = 1; await taken(candidate); n++) {
    if (n > LAST_NUMBER) throw new Error(`No free name for ${original}`);
    candidate = numbered(original, n);
  }

  // Noted before it is made, as a rename's moves are, so a quit in between loses no file.
  const journal = renameJournal(
    { rename: fs.rename, exists: fs.exists, readDir: listFolder },
    parsePendingRenames(await getAppState(PENDING_RENAMES_KEY)),
    true,
  );
  try {
    await journal.ops.rename(path, folder + candidate);
    await ctx.writeFile(id, { local_path: folder + candidate, filename: candidate, renamed_at: null });
    journal.recorded(folder + candidate);
  } finally {
    await journal.close().catch((err: unknown) => console.warn('[rename] pending moves not stored:', err));
  }
  return true;
}
