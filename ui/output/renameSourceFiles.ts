import { errorText } from '../foundation/bridge';
import { isInShell } from '../foundation/environment';
import { loadBinding } from '../foundation/loadBinding';
import type { SessionFile } from '../store/sessionFiles';
import { TakenNames, moveToFreeName, sameName, type NameOps } from './freeName';
import { outputName, type NamedFile } from './outputName';
import { splitPath } from './pathBaseName';
import { FILE_CHANGED, sourceChanged, sourceFacts } from './sourceChanged';
import { systemErrorSentence } from './systemErrorText';

export interface RenameResult {
  fileId: string;
  filename: string;
  newPath: string | null;
  outcome: 'unchanged' | 'renamed' | 'failed';
  error?: string;
}

export type RenameFileOps = NameOps;

export const RENAME_NOT_IN_BROWSER = 'Renaming files is not supported in the browser';
export const NO_FILE_ON_DISK = 'No original file on disk to rename';
export const NOT_IN_LIST = 'File is not in the current list';
export const FILE_MOVED_AWAY =
  'The original file is no longer at this location — it may have been moved, renamed, or deleted.';

type RenameCandidate = NamedFile & Pick<SessionFile, 'id' | 'local_path'> & Partial<Pick<SessionFile, 'file_size' | 'file_modified_at'>>;

/** The names in a folder, through the shell. */
export async function listFolder(folder: string): Promise<string[]> {
  const fs = await loadBinding('fs');
  return (await fs.readDir(folder)).map((entry) => entry.name);
}

/** The shell's own operations, used when a caller gives none. */
export async function shellRenameOps(): Promise<RenameFileOps> {
  const fs = await loadBinding('fs');
  return { rename: fs.rename, exists: fs.exists, readDir: listFolder, stat: fs.stat };
}

function failed(file: RenameCandidate, filename: string, error: string): RenameResult {
  return { fileId: file.id, filename, newPath: null, outcome: 'failed', error };
}

/**
 * Renames the user's files where they lie, each to its output name, strictly one after
 * another. Nothing is overwritten: a name held by anything else in the folder, or given to
 * another file earlier in this run, makes way for a numbered one. `onResult` sees each
 * success before the next file is touched, so the caller can record it.
 */
export async function renameSourceFiles(
  files: readonly RenameCandidate[],
  allFiles: readonly Pick<SessionFile, 'id'>[],
  template: string,
  prefixWidth: number,
  prefixStart: number,
  onResult?: (result: RenameResult) => Promise<void> | void,
  fileOps?: RenameFileOps,
): Promise<RenameResult[]> {
  if (!fileOps && !isInShell()) return files.map((f) => failed(f, f.filename, RENAME_NOT_IN_BROWSER));
  const ops = fileOps ?? (await shellRenameOps());
  const takenByFolder = new Map<string, TakenNames>();
  const results: RenameResult[] = [];

  for (const file of files) {
    if (!file.local_path) {
      results.push(failed(file, file.filename, NO_FILE_ON_DISK));
      continue;
    }
    const index = allFiles.findIndex((f) => f.id === file.id);
    if (index < 0) {
      results.push(failed(file, file.filename, NOT_IN_LIST));
      continue;
    }
    const path = file.local_path;
    const target = outputName(file, index, template, prefixWidth, prefixStart);
    const { folder, name: current } = splitPath(path);
    // Another drawing under the old name must not take this sheet's name.
    if (await sourceChanged(sourceFacts(file), ops.stat)) {
      results.push(failed(file, file.filename, FILE_CHANGED));
      continue;
    }
    let taken = takenByFolder.get(folder);
    if (!taken) takenByFolder.set(folder, (taken = new TakenNames()));

    try {
      let result: RenameResult;
      // A name that is the target but for how its accents are spelt is left as it is; so is one
      // the collision search comes back to (a numbered name whose plain name is still held).
      const move = sameName(current, target)
        ? { name: current, moved: false }
        : await moveToFreeName(folder, current, target, taken, ops);
      taken.add(move.name);
      result = move.moved
        ? { fileId: file.id, filename: move.name, newPath: folder + move.name, outcome: 'renamed' }
        : { fileId: file.id, filename: current, newPath: path, outcome: 'unchanged' };
      await onResult?.(result);
      results.push(result);
    } catch (err) {
      const text = errorText(err);
      console.warn('[rename] failed:', path, text);
      let error = systemErrorSentence(text, 'source');
      try {
        if (!(await ops.exists(path))) error = FILE_MOVED_AWAY;
      } catch {
        // keep the first failure's text
      }
      results.push(failed(file, target, error));
    }
  }
  return results;
}
