export const CASE_VALUES = ['as-is', 'upper', 'lower', 'title'] as const;
export const SEPARATOR_VALUES = ['as-is', 'dash', 'dot', 'space', 'none'] as const;
export const REPLACEMENT_FIELD_VALUES = ['sheet_number', 'sheet_title', 'both'] as const;

export type LetterCase = (typeof CASE_VALUES)[number];
export type SheetNumberSeparator = (typeof SEPARATOR_VALUES)[number];
export type ReplacementField = (typeof REPLACEMENT_FIELD_VALUES)[number];

export interface Replacement {
  id: string;
  field: ReplacementField;
  find: string;
  replace: string;
  regex: boolean;
}

/**
 * The user's rules for sheet fields. Member order matters: rule sets are compared by
 * their serialised text, so every producer keeps this order.
 */
export interface DataRules {
  enabled: boolean;
  sheetNumber: { case: LetterCase; separator: SheetNumberSeparator };
  sheetTitle: { case: LetterCase };
  replacements: Replacement[];
}

// Frozen so a caller that edits it by mistake fails loudly instead of changing everyone's defaults.
export const DEFAULT_DATA_RULES: DataRules = Object.freeze({
  enabled: false,
  sheetNumber: Object.freeze({ case: 'as-is', separator: 'as-is' }),
  sheetTitle: Object.freeze({ case: 'as-is' }),
  replacements: Object.freeze([]) as unknown as Replacement[],
}) as DataRules;
