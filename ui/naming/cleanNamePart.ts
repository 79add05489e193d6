import { tidyWhiteSpace } from './whiteSpace';

const PATH_SEPARATORS = /[/\\]/g;
// Characters other file systems refuse in names; removed so a name is portable.
const FORBIDDEN_CHARACTERS = /[<>:|?*"]/g;
// Control characters that are not white space (text from drawings carries them); the white-space
// ones become spaces with the rest of the white space. With them go the invisible characters
// that disguise a name: a right-to-left override shows "Plan\u202Efdp.exe" as "Planexe.pdf",
// and zero-width spaces, direction marks, isolates and the byte-order mark hide in names
// unseen. The zero-width joiner and non-joiner stay: Persian, Indic and emoji text need them.
const CONTROL_CHARACTERS = /[\u0000-\u0008\u000e-\u001f\u007f-\u009f\u200b\u200e\u200f\u202a-\u202e\u2066-\u2069\ufeff]/g;
// A surrogate pair, or half of one left alone (a data rule's replacement can split a pair).
const SURROGATES = /[\ud800-\udbff][\udc00-\udfff]|[\ud800-\udfff]/g;
const ANY_SURROGATE = /[\ud800-\udfff]/;
// Anything cleaning would change: unsafe characters, white space other than single inner spaces.
const NEEDS_CLEANING =
  /[/\\<>:|?*"\u0000-\u001f\u007f-\u009f\u200b\u200e\u200f\u202a-\u202e\u2066-\u2069\ud800-\udfff\ufeff]|[^\S ]|\s\s|^\s|\s$/;

/**
 * Drops halves of surrogate pairs that stand alone. They are written as U+FFFD, which takes
 * another byte than the half was counted with and is no character anyone wrote.
 */
export function dropLoneSurrogates(text: string): string {
  if (!ANY_SURROGATE.test(text)) return text;
  return text.replace(SURROGATES, (pair) => (pair.length === 2 ? pair : ''));
}

/** Replaces path separators with "-" and drops forbidden characters. */
export function stripUnsafeCharacters(text: string): string {
  return text.replace(PATH_SEPARATORS, '-').replace(FORBIDDEN_CHARACTERS, '');
}

/** Makes a value safe to stand as one part of a file name. */
export function cleanNamePart(value: string | null | undefined): string {
  if (!value) return '';
  if (!NEEDS_CLEANING.test(value)) return value;
  return tidyWhiteSpace(dropLoneSurrogates(stripUnsafeCharacters(value).replace(CONTROL_CHARACTERS, '')));
}
