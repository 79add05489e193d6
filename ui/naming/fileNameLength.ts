// File systems take at most 255 bytes for one name. A rendered name is shortened so that it
// still fits with the longest collision suffix rename and export may add and the extension,
// so every numbered variant of a name shares one stem.

export const MAX_FILE_NAME_BYTES = 255;
/** The highest collision number rename and export hand out. */
export const LAST_COLLISION_NUMBER = 10_000;
const LONGEST_SUFFIX_BYTES = ` (${LAST_COLLISION_NUMBER})`.length;
const EXTENSION_BYTES = '.pdf'.length;
/** The most bytes of UTF-8 the name before its suffix and ".pdf" may take. */
export const MAX_NAME_PART_BYTES = MAX_FILE_NAME_BYTES - LONGEST_SUFFIX_BYTES - EXTENSION_BYTES;

const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** The bytes of UTF-8 the text is written with. */
function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    // A surrogate pair is one four-byte character; a half alone is written as U+FFFD, three.
    else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length && isLowSurrogate(text.charCodeAt(i + 1))) {
      bytes += 4;
      i++;
    } else bytes += 3;
  }
  return bytes;
}

const graphemes =
  typeof Intl !== 'undefined' && 'Segmenter' in Intl ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : null;

function* characters(text: string): Generator<string> {
  if (graphemes) {
    for (const { segment } of graphemes.segment(text)) yield segment;
  } else {
    yield* text;
  }
}

/**
 * The text cut at a character boundary (an accent stays with its letter) to at most
 * `maxBytes` bytes of UTF-8; text that fits comes back as it is.
 */
export function truncateToBytes(text: string, maxBytes: number): string {
  // No UTF-16 unit takes more than three bytes, so short texts need no count.
  if (text.length * 3 <= maxBytes || utf8Length(text) <= maxBytes) return text;
  let kept = '';
  let bytes = 0;
  for (const character of characters(text)) {
    const size = utf8Length(character);
    if (bytes + size > maxBytes) break;
    kept += character;
    bytes += size;
  }
  return kept;
}
