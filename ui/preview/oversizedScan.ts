// Scans so large that drawing them would exhaust the renderer are refused before it parses
// anything; the file itself stays usable for renaming and export.

export const MAX_SCAN_PIXELS = 250_000_000;
export const SCAN_PROBE_LENGTH = 8_000_000;

function largestAfter(text: string, key: 'Width' | 'Height'): number {
  const pattern = new RegExp(`/${key}\\s+(\\d+(?:\\.\\d*)?)`, 'g');
  let largest = 0;
  for (const match of text.matchAll(pattern)) {
    const value = Number(match[1]);
    if (value > largest) largest = value;
  }
  return largest;
}

/**
 * True when the largest image width and the largest image height named in the file's first
 * bytes multiply to more than the pixel budget. The two maxima may come from different images:
 * a cheap over-estimate is safer than parsing.
 */
export function isOversizedScan(bytes: Uint8Array): boolean {
  const head = bytes.subarray(0, SCAN_PROBE_LENGTH);
  const text = new TextDecoder('latin1').decode(head);
  return largestAfter(text, 'Width') * largestAfter(text, 'Height') > MAX_SCAN_PIXELS;
}
