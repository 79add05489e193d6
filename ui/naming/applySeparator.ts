import type { SheetNumberSeparator } from './dataRules';

/** Letter prefix (1), separator run (2), first digits (3), rest (4). */
export const SHEET_NUMBER_PATTERN = /^([A-Za-z]{1,4})([\s\-._·•]*)(\d+)(.*)$/;

const SEPARATOR_TEXT: Record<SheetNumberSeparator, string> = {
  'as-is': '',
  dash: '-',
  dot: '.',
  space: ' ',
  none: '',
};

/** Rewrites only the separator between the letter prefix and the first digits of a sheet number. */
export function applySeparator(sheetNumber: string, separator: SheetNumberSeparator): string {
  if (separator === 'as-is' || !Object.hasOwn(SEPARATOR_TEXT, separator)) return sheetNumber;
  const match = SHEET_NUMBER_PATTERN.exec(sheetNumber);
  if (!match) return sheetNumber;
  return match[1] + SEPARATOR_TEXT[separator] + match[3] + match[4];
}
