/**
 * Dotted versions compared part by part as decimal numbers; a missing part, or one that is
 * not wholly digits ("1-beta"), counts 0. Negative when `a` is older.
 */
export function compareVersions(a: string, b: string): number {
  return compareVersionParts(versionParts(a), versionParts(b));
}

/** A version's parts as numbers, for sorting many versions without reading each again. */
export function versionParts(version: string): number[] {
  return version.split('.').map((part) => (/^[0-9]+$/.test(part) ? Number(part) : 0));
}

export function compareVersionParts(pa: readonly number[], pb: readonly number[]): number {
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}
