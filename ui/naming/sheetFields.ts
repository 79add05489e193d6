/** Field values of one file, keyed by field key; an absent key is an empty field. */
export type SheetFields = { sheet_number?: string; sheet_title?: string; [key: string]: string | undefined };

/** The fields the naming and the data rules work on, always in this order. */
export const RULE_FIELDS = ['sheet_number', 'sheet_title'] as const;

export type RuleField = (typeof RULE_FIELDS)[number];
