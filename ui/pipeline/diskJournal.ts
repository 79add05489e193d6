// A change on disk and the row that records it are two steps: a quit or a crash between them
// would leave the row naming a path that is gone (a renamed drawing), or no row naming a copy
// that was written (which the next export would then write again beside it). So each change
// is noted in the database before it is made and dropped once its row is written; at start-up
// a noted change found made on disk is recorded then.
import type { ExportFileOps } from '../output/exportToFolder';
import type { RenameFileOps } from '../output/renameSourceFiles';
import { pathBaseName } from '../output/pathBaseName';
import { normalizeRotation, type Rotation } from '../output/rotation';
import { deleteAppState, setAppState } from '../store/appState';
import { updateSessionFile, type SessionFile } from '../store/sessionFiles';

export const PENDING_RENAMES_KEY = 'pending_renames';

export interface PendingRename {
  from: string;
  to: string;
  /** A move back to the file's first name, which a recovery records as such. */
  restore?: true;
}

/** The noted entries stored as JSON text; anything unreadable counts as nothing noted. */
function parseNoted<T>(text: string | null, isEntry: (value: any) => boolean): T[] {
  if (!text) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? value.filter(isEntry) : [];
  } catch {
    return [];
  }
}

export function parsePendingRenames(text: string | null): PendingRename[] {
  return parseNoted(text, (m) => typeof m?.from === 'string' && typeof m?.to === 'string' && m.from !== m.to);
}

async function store(key: string, entries: readonly unknown[]): Promise<void> {
  if (entries.length === 0) await deleteAppState(key);
  else await setAppState(key, JSON.stringify(entries));
}

/**
 * The moves of one rename run, noted before each is made. `recorded` drops a move once its
 * row holds the new path; `close` stores what is left (moves whose row could not be written),
 * so the next start-up still finds those files.
 */
export function renameJournal(ops: RenameFileOps, earlier: readonly PendingRename[], restore = false) {
  let pending = [...earlier];
  return {
    ops: {
      ...ops,
      async rename(from: string, to: string) {
        // A file that cannot be noted is not moved.
        pending = [...pending.filter((m) => m.from !== from), restore ? { from, to, restore: true } : { from, to }];
        await store(PENDING_RENAMES_KEY, pending);
        await ops.rename(from, to);
      },
    } satisfies RenameFileOps,
    recorded(newPath: string) {
      pending = pending.filter((m) => m.to !== newPath);
    },
    async close() {
      await store(PENDING_RENAMES_KEY, pending);
    },
  };
}

/**
 * Puts right the rows that a quit caught between a move and its record: a row still naming a
 * move's old path, when nothing is there any more and the new path holds a file, is given the
 * new path. Moves that did not happen, or were recorded, change nothing. Returns the rows as
 * they are now; the noted moves are dropped.
 */
export async function recoverPendingRenames(
  rows: SessionFile[],
  moves: readonly PendingRename[],
  exists: (path: string) => Promise<boolean>,
): Promise<SessionFile[]> {
  let result = rows;
  for (const move of moves) {
    const index = result.findIndex((row) => row.local_path === move.from);
    if (index < 0) continue;
    if ((await exists(move.from)) || !(await exists(move.to))) continue;
    const row = result[index];
    const patch = move.restore
      ? { local_path: move.to, filename: pathBaseName(move.to), renamed_at: null }
      : {
          local_path: move.to,
          filename: pathBaseName(move.to),
          renamed_at: new Date().toISOString(),
          original_filename: row.original_filename ?? pathBaseName(move.from),
        };
    await updateSessionFile(row.id, patch);
    result = result.map((r, i) => (i === index ? { ...r, ...patch } : r));
  }
  await deleteAppState(PENDING_RENAMES_KEY);
  return result;
}

export const PENDING_COPIES_KEY = 'pending_copies';

/** A copy of a session file about to be moved (`rotation` null) or written to `to`. */
export interface PendingCopy {
  id: string;
  to: string;
  rotation: Rotation | null;
}

export function parsePendingCopies(text: string | null): PendingCopy[] {
  return parseNoted(
    text,
    (c) => typeof c?.id === 'string' && typeof c?.to === 'string' && (c.rotation === null || typeof c.rotation === 'number'),
  );
}

type CopySubject = Pick<SessionFile, 'id' | 'document_id' | 'exported_path' | 'rotation'>;

/**
 * The copies of one export run over `files` (the list the run works on), noted before each is
 * moved or written. A write belongs to the file whose document was fetched last: the export
 * fetches a file's copy just before writing it.
 */
export function copyJournal(ops: ExportFileOps, files: readonly CopySubject[], earlier: readonly PendingCopy[]) {
  let pending = [...earlier];
  let fetched: CopySubject | undefined;
  const note = async (entry: PendingCopy) => {
    pending = [...pending, entry];
    await store(PENDING_COPIES_KEY, pending);
  };
  return {
    ops: {
      ...ops,
      async download(documentId: string) {
        fetched = files.find((f) => f.document_id === documentId);
        return ops.download(documentId);
      },
      async rename(from: string, to: string) {
        const file = files.find((f) => f.exported_path === from);
        if (file) await note({ id: file.id, to, rotation: null });
        await ops.rename(from, to);
      },
      async writeFile(path: string, bytes: Uint8Array) {
        if (fetched) await note({ id: fetched.id, to: path, rotation: normalizeRotation(fetched.rotation) });
        // Handed on, not awaited here, so that this frame does not hold the bytes while the host writes.
        return ops.writeFile(path, bytes);
      },
    } satisfies ExportFileOps,
    recorded(id: string) {
      pending = pending.filter((c) => c.id !== id);
    },
    async close() {
      await store(PENDING_COPIES_KEY, pending);
    },
  };
}

/**
 * Records the copies that a quit caught between their change on disk and their row: a noted
 * copy that is there on disk while its file's row names another path becomes the file's copy.
 * A noted write over the recorded copy itself proves nothing (the old copy was there before),
 * so it is left to the next export, which finds the rotation unrecorded and writes it again.
 */
export async function recoverPendingCopies(
  rows: SessionFile[],
  copies: readonly PendingCopy[],
  exists: (path: string) => Promise<boolean>,
): Promise<SessionFile[]> {
  let result = rows;
  for (const copy of copies) {
    const index = result.findIndex((row) => row.id === copy.id);
    if (index < 0 || result[index].exported_path === copy.to) continue;
    if (!(await exists(copy.to))) continue;
    const patch: Partial<SessionFile> = { exported_path: copy.to, exported_at: new Date().toISOString() };
    if (copy.rotation !== null) patch.exported_rotation = copy.rotation;
    await updateSessionFile(result[index].id, patch);
    result = result.map((r, i) => (i === index ? { ...r, ...patch } : r));
  }
  await deleteAppState(PENDING_COPIES_KEY);
  return result;
}
