import { tidyWhiteSpace } from './whiteSpace';

const PATH_SEPARATORS = /[/\\]/g;
// Characters other file systems refuse in names; removed so a name is portable.
const FORBIDDEN_CHARACTERS = /[<>:|?*"]/g;
// Control characters that are not white space (text from drawings carries them); the white-space
// ones become spaces with the rest of the white space.
const CONTROL_CHARACTERS = /[\u0000-\u0008\u000e-\u001f\u007f-\u009f]/g;
// Anything cleaning would change: unsafe characters, white space other than single inner spaces.
const NEEDS_CLEANING = /[/\\<>:|?*"\u0000-\u001f\u007f-\u009f]|[^\S ]|\s\s|^\s|\s$/;

/** Replaces path separators with "-" and drops forbidden characters. */
export function stripUnsafeCharacters(text: string): string {
  return text.replace(PATH_SEPARATORS, '-').replace(FORBIDDEN_CHARACTERS, '');
}

/** Makes a value safe to stand as one part of a file name. */
export function cleanNamePart(value: string | null | undefined): string {
  if (!value) return '';
  if (!NEEDS_CLEANING.test(value)) return value;
  return tidyWhiteSpace(stripUnsafeCharacters(value).replace(CONTROL_CHARACTERS, ''));
}
