import { LAST_COLLISION_NUMBER } from '../naming';

// Free names in a folder: a name is never given to a file when anything else holds it or
// when this run already gave it away; collisions get " (N)" before the extension, N from 2,
// the first free number winning.

export interface NameOps {
  rename(from: string, to: string): Promise<void>;
  exists(path: string): Promise<boolean>;
}

// A folder holding ten thousand numbered variants of one name is a runaway, not a folder; and
// rendered names leave room for no longer suffix.
const LAST_NUMBER = LAST_COLLISION_NUMBER;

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

function sameIgnoringCase(a: string, b: string): boolean {
  return a.toLowerCase() === b.toLowerCase();
}

/** The first free name for a new file in `folder` (a path ending in its separator). */
export async function findFreeName(
  folder: string,
  target: string,
  taken: ReadonlySet<string>,
  exists: NameOps['exists'],
): Promise<string> {
  for (const name of candidates(target)) {
    if (!taken.has(name) && !(await exists(folder + name))) return name;
  }
  throw new Error(`No free name for ${target}`);
}

/**
 * Moves the file `folder + ownName` to the first free name for `target` and answers the name
 * it took. Its own name, in any letter case, counts as free, so a rename may change only the
 * case, and a search that reaches the present name leaves the file where it is.
 */
export async function moveToFreeName(
  folder: string,
  ownName: string,
  target: string,
  taken: ReadonlySet<string>,
  ops: NameOps,
): Promise<string> {
  const from = folder + ownName;
  for (const name of candidates(target)) {
    if (taken.has(name)) continue;
    if (name === ownName) return name;
    const to = folder + name;
    if (!(await ops.exists(to))) {
      await ops.rename(from, to);
      return name;
    }
    if (!sameIgnoringCase(name, ownName)) continue;
    // Something answers to the own name in another case: on a file system that ignores case it
    // is the file itself, on one that does not it is another file. The rename never replaces
    // another file, so its refusal tells the two apart.
    try {
      await ops.rename(from, to);
      return name;
    } catch (err) {
      if ((await ops.exists(from)) && (await ops.exists(to))) continue;
      throw err;
    }
  }
  throw new Error(`No free name for ${target}`);
}
