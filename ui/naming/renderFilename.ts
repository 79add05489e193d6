import { cleanNamePart, stripUnsafeCharacters } from './cleanNamePart';
import type { SheetFields } from './sheetFields';
import { collapseWhiteSpace } from './whiteSpace';

// Stands for an empty value between substitution and clean-up, so the separators
// around an empty field can go with it. NUL can never be part of a file name.
const EMPTY_FIELD = '\u0000';

const TOKEN = '\\{(?:prefix|sheet_number|sheet_title|original)\\}';
const TOUCHING_TOKEN = new RegExp(`(${TOKEN})(?=${TOKEN})`, 'g');
const EMPTY_FIELD_WITH_SEPARATORS = /[ _-]*\u0000[ _-]*/g;
const EDGE_SEPARATORS = /^[ _-]+|[ _-]+$/g;
const LAST_EXTENSION = /\.[^./\\]+$/;

function prefixNumber(index: number, prefixWidth: number, prefixStart: number): string {
  const n = prefixStart + index;
  // Beyond 1e21 String() switches to exponent notation; the prefix stays decimal.
  const digits = Number.isInteger(n) && Math.abs(n) >= 1e21 ? BigInt(n).toString() : String(n);
  return digits.padStart(prefixWidth, '0');
}

/** Drops a final ".ext"; a trailing dot alone or a dot inside a folder name is not an extension. */
export function stripLastExtension(name: string): string {
  return name.replace(LAST_EXTENSION, '');
}

/**
 * The output file name for a template, the file's 0-based position in the whole list,
 * its fields after the data rules and the name "{original}" stands for.
 */
export function renderFilename(
  template: string,
  index: number,
  prefixWidth: number,
  prefixStart: number,
  metadata: SheetFields | null | undefined,
  originalFilename?: string | null,
): string {
  const values: [string, string][] = [
    ['{prefix}', prefixNumber(index, prefixWidth, prefixStart)],
    ['{sheet_number}', cleanNamePart(metadata?.sheet_number)],
    ['{sheet_title}', cleanNamePart(metadata?.sheet_title)],
    ['{original}', cleanNamePart(stripLastExtension(originalFilename ?? ''))],
  ];

  let text = (template ?? '').replace(TOUCHING_TOKEN, '$1 ');
  // One token kind at a time, so token text a value brings in meets the later passes.
  // split/join keeps "$" in values literal.
  for (const [token, value] of values) {
    if (text.includes(token)) text = text.split(token).join(value || EMPTY_FIELD);
  }

  text = stripUnsafeCharacters(text).replace(EMPTY_FIELD_WITH_SEPARATORS, ' ');
  text = collapseWhiteSpace(text).replace(EDGE_SEPARATORS, '');
  return `${text || 'Untitled'}.pdf`;
}
