import { tidyWhiteSpace } from './whiteSpace';

const PATH_SEPARATORS = /[/\\]/g;
// Characters other file systems refuse in names; removed so a name is portable.
const FORBIDDEN_CHARACTERS = /[<>:|?*"]/g;
// Anything cleaning would change: unsafe characters, white space other than single inner spaces.
const NEEDS_CLEANING = /[/\\<>:|?*"]|[^\S ]|\s\s|^\s|\s$/;

/** Replaces path separators with "-" and drops forbidden characters. */
export function stripUnsafeCharacters(text: string): string {
  return text.replace(PATH_SEPARATORS, '-').replace(FORBIDDEN_CHARACTERS, '');
}

/** Makes a value safe to stand as one part of a file name. */
export function cleanNamePart(value: string | null | undefined): string {
  if (!value) return '';
  if (!NEEDS_CLEANING.test(value)) return value;
  return tidyWhiteSpace(stripUnsafeCharacters(value));
}
