import { tidyWhiteSpace } from './whiteSpace';

const PATH_SEPARATORS = /[/\\]/g;
// Characters other file systems refuse in names; removed so a name is portable.
const FORBIDDEN_CHARACTERS = /[<>:|?*"]/g;

/** Replaces path separators with "-" and drops forbidden characters. */
export function stripUnsafeCharacters(text: string): string {
  return text.replace(PATH_SEPARATORS, '-').replace(FORBIDDEN_CHARACTERS, '');
}

/** Makes a value safe to stand as one part of a file name. */
export function cleanNamePart(value: string | null | undefined): string {
  if (!value) return '';
  return tidyWhiteSpace(stripUnsafeCharacters(value));
}
