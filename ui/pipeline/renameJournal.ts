// A rename on disk and the row that records it are two steps: a quit or a crash between them
// would leave the row naming a path that is gone while the file sits under its new name. So
// each move is noted in the database before it is made and dropped once its row is written;
// at start-up a noted move whose file is found under the new name is recorded then.
import type { RenameFileOps } from '../output/renameSourceFiles';
import { pathBaseName } from '../output/pathBaseName';
import { deleteAppState, setAppState } from '../store/appState';
import { updateSessionFile, type SessionFile } from '../store/sessionFiles';

export const PENDING_RENAMES_KEY = 'pending_renames';

export interface PendingRename {
  from: string;
  to: string;
}

export function parsePendingRenames(text: string | null): PendingRename[] {
  if (!text) return [];
  try {
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) return [];
    return value.filter(
      (m): m is PendingRename => typeof m?.from === 'string' && typeof m?.to === 'string' && m.from !== m.to,
    );
  } catch {
    return [];
  }
}

async function store(moves: readonly PendingRename[]): Promise<void> {
  if (moves.length === 0) await deleteAppState(PENDING_RENAMES_KEY);
  else await setAppState(PENDING_RENAMES_KEY, JSON.stringify(moves));
}

/**
 * The moves of one rename run, noted before each is made. `recorded` drops a move once its
 * row holds the new path; `close` stores what is left (moves whose row could not be written),
 * so the next start-up still finds those files.
 */
export function renameJournal(ops: RenameFileOps, earlier: readonly PendingRename[]) {
  let pending = [...earlier];
  return {
    ops: {
      ...ops,
      async rename(from: string, to: string) {
        // A file that cannot be noted is not moved.
        pending = [...pending.filter((m) => m.from !== from), { from, to }];
        await store(pending);
        await ops.rename(from, to);
      },
    } satisfies RenameFileOps,
    recorded(newPath: string) {
      pending = pending.filter((m) => m.to !== newPath);
    },
    async close() {
      await store(pending);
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
    const patch = {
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
