import { LAST_COLLISION_NUMBER, composed, isBeyondAscii } from '../naming';
import type { StatFile } from './sourceChanged';

// Free names in a folder: a name is never given to a file when anything else holds it or
// when this run already gave it away; collisions get " (N)" before the extension, N from 2,
// the first free number winning. Names are compared in composed form (NFC): a name spelt with
// decomposed accents is the same name to the user, though not to the disk.

export interface NameOps {
  rename(from: string, to: string): Promise<void>;
  exists(path: string): Promise<boolean>;
  /** The names in a folder; without it only the exact spelling of a name is looked for. */
  readDir?(folder: string): Promise<string[]>;
  /** A file's size and modification time; without it a changed source file goes unnoticed. */
  stat?: StatFile;
}

// A folder holding ten thousand numbered variants of one name is a runaway, not a folder; and
// rendered names leave room for no longer suffix.
const LAST_NUMBER = LAST_COLLISION_NUMBER;

/** Names given to or kept by files of one folder in this run, compared in composed form. */
export class TakenNames {
  private readonly names = new Set<string>();
  add(name: string): void {
    this.names.add(composed(name));
  }
  has(name: string): boolean {
    return this.names.has(composed(name));
  }
}

/** `target` with " (n)" before its last extension. */
export function numberedName(target: string, n: number): string {
  const dot = target.lastIndexOf('.');
  const stem = dot < 0 ? target : target.slice(0, dot);
  const extension = dot < 0 ? '' : target.slice(dot);
  return `${stem} (${n})${extension}`;
}

function* candidates(target: string): Generator<string> {
  yield target;
  for (let n = 2; n <= LAST_NUMBER; n++) yield numberedName(target, n);
}

/** The same name to the user: equal in composed form. */
export function sameName(a: string, b: string): boolean {
  return a === b || composed(a) === composed(b);
}

function sameIgnoringCase(a: string, b: string): boolean {
  return composed(a).toLowerCase() === composed(b).toLowerCase();
}

/**
 * Whether something in the folder holds a name: the exact spelling, else (for a name beyond
 * ASCII, where spellings can differ) an entry of the folder listing with the same composed
 * form. The listing is read once per search; `ownName` is never counted against itself.
 */
function occupancy(folder: string, ops: Pick<NameOps, 'exists' | 'readDir'>, ownName?: string) {
  let listing: Promise<Set<string>> | null = null;
  return async (name: string): Promise<boolean> => {
    if (await ops.exists(folder + name)) return true;
    if (!ops.readDir || !isBeyondAscii(name)) return false;
    listing ??= ops.readDir(folder).then(
      (names) => new Set(names.filter((entry) => entry !== ownName && entry !== name).map(composed)),
    );
    return (await listing).has(composed(name));
  };
}

/** The first free name for a new file in `folder` (a path ending in its separator). */
export async function findFreeName(
  folder: string,
  target: string,
  taken: TakenNames,
  ops: Pick<NameOps, 'exists' | 'readDir'>,
): Promise<string> {
  const held = occupancy(folder, ops);
  for (const name of candidates(target)) {
    if (!taken.has(name) && !(await held(name))) return name;
  }
  throw new Error(`No free name for ${target}`);
}

export interface Move {
  /** The file's name after the move. */
  name: string;
  /** False when the search came back to the file's own name and nothing was done. */
  moved: boolean;
}

/**
 * Moves the file `folder + ownName` to the first free name for `target`. Its own name, in any
 * letter case or spelling, counts as free, so a rename may change only the case, and a search
 * that reaches the present name leaves the file where it is.
 */
export async function moveToFreeName(
  folder: string,
  ownName: string,
  target: string,
  taken: TakenNames,
  ops: NameOps,
): Promise<Move> {
  const from = folder + ownName;
  const held = occupancy(folder, ops, ownName);
  for (const name of candidates(target)) {
    if (taken.has(name)) continue;
    if (sameName(name, ownName)) return { name: ownName, moved: false };
    const to = folder + name;
    if (!(await held(name))) {
      await ops.rename(from, to);
      return { name, moved: true };
    }
    if (!sameIgnoringCase(name, ownName)) continue;
    // Something answers to the own name in another case: on a file system that ignores case it
    // is the file itself, on one that does not it is another file. The rename never replaces
    // another file, so its refusal tells the two apart.
    try {
      await ops.rename(from, to);
      return { name, moved: true };
    } catch (err) {
      if ((await ops.exists(from)) && (await ops.exists(to))) continue;
      throw err;
    }
  }
  throw new Error(`No free name for ${target}`);
}
