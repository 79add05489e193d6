import { cleanNamePart, dropLoneSurrogates, stripUnsafeCharacters } from './cleanNamePart';
import { composed } from './composedName';
import { MAX_FILE_NAME_BYTES, MAX_NAME_PART_BYTES, truncateToBytes } from './fileNameLength';
import type { SheetFields } from './sheetFields';
import { collapseWhiteSpace } from './whiteSpace';

// Stands for an empty value between substitution and clean-up, so the separators
// around an empty field can go with it. NUL can never be part of a file name.
const EMPTY_FIELD = '\u0000';

const TOKENS = ['{prefix}', '{sheet_number}', '{sheet_title}', '{original}'] as const;
const TOKEN = '\\{(?:prefix|sheet_number|sheet_title|original)\\}';
const TOUCHING_TOKEN = new RegExp(`(${TOKEN})(?=${TOKEN})`, 'g');
const TOKEN_SPLIT = new RegExp(`(${TOKEN})`);
const EMPTY_FIELD_WITH_SEPARATORS = /[ _-]*\u0000[ _-]*/g;
const UNTIDY_WHITE_SPACE = /[^\S ]|  /;
const LAST_EXTENSION = /\.[^./\\]+$/;

/**
 * A template split once into literal text (already stripped of unsafe characters) and
 * token slots. `plain` says no brace stands outside a token, so substituting values free
 * of braces cannot bring in new token text and one pass over the slots is exact.
 */
interface CompiledTemplate {
  spaced: string;
  literals: string[];
  slots: number[];
  plain: boolean;
}

const compiled = new Map<string, CompiledTemplate>();

function compileTemplate(template: string): CompiledTemplate {
  let entry = compiled.get(template);
  if (entry) return entry;
  const spaced = template.replace(TOUCHING_TOKEN, '$1 ');
  const parts = spaced.split(TOKEN_SPLIT);
  const literals: string[] = [];
  const slots: number[] = [];
  let plain = true;
  for (let i = 0; i < parts.length; i++) {
    if (i % 2 === 1) {
      slots.push(TOKENS.indexOf(parts[i] as (typeof TOKENS)[number]));
    } else {
      if (/[{}]/.test(parts[i])) plain = false;
      literals.push(stripUnsafeCharacters(parts[i]));
    }
  }
  entry = { spaced, literals, slots, plain };
  // Few templates are live at once (the stored one, the editor's draft); keep the cache small.
  if (compiled.size >= 32) compiled.clear();
  compiled.set(template, entry);
  return entry;
}

export function prefixNumber(index: number, prefixWidth: number, prefixStart: number): string {
  const n = prefixStart + index;
  // Beyond 1e21 String() switches to exponent notation; the prefix stays decimal.
  const digits = Number.isInteger(n) && Math.abs(n) >= 1e21 ? BigInt(n).toString() : String(n);
  // A stored width is not validated; no file system takes a name part longer than 255,
  // and a width of millions would stall every render.
  return digits.padStart(Math.min(prefixWidth, MAX_FILE_NAME_BYTES), '0');
}

/** Drops a final ".ext"; a trailing dot alone or a dot inside a folder name is not an extension. */
export function stripLastExtension(name: string): string {
  return name.replace(LAST_EXTENSION, '');
}

function isSeparator(code: number): boolean {
  return code === 0x20 || code === 0x2d || code === 0x5f; // space, "-", "_"
}

/**
 * Drops spaces, hyphens and underscores at both ends, and dots at the start too: a name
 * that begins with a dot is a hidden file.
 */
function trimSeparators(text: string): string {
  let start = 0;
  let end = text.length;
  while (start < end && (isSeparator(text.charCodeAt(start)) || text.charCodeAt(start) === 0x2e)) start++;
  while (end > start && isSeparator(text.charCodeAt(end - 1))) end--;
  return start === 0 && end === text.length ? text : text.slice(start, end);
}

/**
 * The name in composed form (accents that look alike are one spelling), no longer than a
 * file system takes with room for a collision suffix.
 */
function fitName(text: string): string {
  // The template's own text is not cleaned part by part; its halves of pairs go here, before
  // the length is measured.
  text = composed(dropLoneSurrogates(text));
  const fitted = truncateToBytes(text, MAX_NAME_PART_BYTES);
  return fitted === text ? text : trimSeparators(fitted);
}

function hasBrace(values: readonly string[]): boolean {
  return values.some((value) => value.includes('{') || value.includes('}'));
}

function substitute(template: CompiledTemplate, values: readonly string[]): string {
  if (template.plain && !hasBrace(values)) {
    let text = template.literals[0];
    for (let i = 0; i < template.slots.length; i++) {
      text += (values[template.slots[i]] || EMPTY_FIELD) + template.literals[i + 1];
    }
    return text;
  }
  // One token kind at a time over the text so far, so token text that a value brings in
  // meets the later passes. split/join keeps "$" in values literal.
  let text = template.spaced;
  for (let kind = 0; kind < TOKENS.length; kind++) {
    if (text.includes(TOKENS[kind])) text = text.split(TOKENS[kind]).join(values[kind] || EMPTY_FIELD);
  }
  return stripUnsafeCharacters(text);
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
  const values = [
    prefixNumber(index, prefixWidth, prefixStart),
    cleanNamePart(metadata?.sheet_number),
    cleanNamePart(metadata?.sheet_title),
    cleanNamePart(stripLastExtension(originalFilename ?? '')),
  ];
  let text = substitute(compileTemplate(template ?? ''), values);
  if (text.includes(EMPTY_FIELD)) text = text.replace(EMPTY_FIELD_WITH_SEPARATORS, ' ');
  if (UNTIDY_WHITE_SPACE.test(text)) text = collapseWhiteSpace(text);
  text = fitName(trimSeparators(text));
  return `${text || 'Untitled'}.pdf`;
}
