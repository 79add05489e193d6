// The rail's drop-down choices and the check of a replacement's pattern.
import type { LetterCase, Replacement, ReplacementField, SheetNumberSeparator } from '../naming';

export type Choice<T extends string> = readonly { value: T; label: string }[];

export const CASE_CHOICES: Choice<LetterCase> = [
  { value: 'as-is', label: 'Leave as-is' },
  { value: 'upper', label: 'UPPERCASE' },
  { value: 'lower', label: 'lowercase' },
  { value: 'title', label: 'Title Case' },
];

export const SEPARATOR_CHOICES: Choice<SheetNumberSeparator> = [
  { value: 'as-is', label: 'Leave as-is' },
  { value: 'dash', label: 'Dash  (A-101)' },
  { value: 'dot', label: 'Dot  (A.101)' },
  { value: 'space', label: 'Space  (A 101)' },
  { value: 'none', label: 'None  (A101)' },
];

export const FIELD_CHOICES: Choice<ReplacementField> = [
  { value: 'both', label: 'Both fields' },
  { value: 'sheet_number', label: 'Sheet Number' },
  { value: 'sheet_title', label: 'Sheet Title' },
];

/** The label a closed drop-down shows; nothing for a value without one. */
export function choiceLabel<T extends string>(choices: Choice<T>, value: string): string {
  return choices.find((c) => c.value === value)?.label ?? '';
}

/** A pattern the rule application would skip: a regex that does not compile with its flags. */
export function replacementIsInvalid(replacement: Pick<Replacement, 'find' | 'regex'>): boolean {
  if (!replacement.regex || replacement.find === '') return false;
  try {
    new RegExp(replacement.find, 'gi');
    return false;
  } catch {
    return true;
  }
}
