// Paths that begin with "/" are this system's own: there only "/" separates, and a "\" is
// part of a name. Other paths (written on Windows) may use either separator.
function lastSeparator(path: string): number {
  const slash = path.lastIndexOf('/');
  if (path.startsWith('/')) return slash;
  return Math.max(slash, path.lastIndexOf('\\'));
}

/** Splits after the last separator: `folder` keeps it, `name` is the rest. */
export function splitPath(path: string): { folder: string; name: string } {
  const at = lastSeparator(path);
  return { folder: path.slice(0, at + 1), name: path.slice(at + 1) };
}

/** The last segment of a path; the whole text when it has no separator. */
export function pathBaseName(path: string): string {
  return splitPath(path).name;
}
