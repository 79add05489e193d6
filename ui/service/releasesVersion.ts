/**
 * Dotted versions compared part by part as decimal numbers; a missing part, or one that is
 * not wholly digits ("1-beta"), counts 0. Negative when `a` is older.
 */
export function compareVersions(a: string, b: string): number {
  const pa = a.split('.').map(versionPart);
  const pb = b.split('.').map(versionPart);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}

function versionPart(part: string): number {
  return /^[0-9]+$/.test(part) ? Number(part) : 0;
}
