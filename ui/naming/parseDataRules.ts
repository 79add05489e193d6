import {
  CASE_VALUES,
  REPLACEMENT_FIELD_VALUES,
  SEPARATOR_VALUES,
  type DataRules,
  type Replacement,
} from './dataRules';

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null;
}

function oneOf<T extends string>(values: readonly T[], value: unknown): T {
  return (values as readonly unknown[]).includes(value) ? (value as T) : values[0];
}

/** A clean copy of a stored replacement entry, or null when the entry is malformed or switched off. */
export function checkReplacement(value: unknown): Replacement | null {
  if (!isRecord(value)) return null;
  const { id, field, find, replace, regex, enabled } = value;
  if (typeof id !== 'string' || typeof find !== 'string' || typeof replace !== 'string') return null;
  if (typeof regex !== 'boolean' || enabled === false) return null;
  if (!(REPLACEMENT_FIELD_VALUES as readonly unknown[]).includes(field)) return null;
  return { id, field: field as Replacement['field'], find, replace, regex };
}

/** Reads stored rules; anything unreadable falls back to the defaults member by member. */
export function parseDataRules(text: string | null | undefined): DataRules {
  let stored: unknown = null;
  if (text) {
    try {
      stored = JSON.parse(text);
    } catch {
      stored = null;
    }
  }
  const rules: Loose = isRecord(stored) ? stored : {};
  const sheetNumber: Loose = isRecord(rules.sheetNumber) ? rules.sheetNumber : {};
  const sheetTitle: Loose = isRecord(rules.sheetTitle) ? rules.sheetTitle : {};
  const replacements = Array.isArray(rules.replacements)
    ? rules.replacements.map(checkReplacement).filter((entry): entry is Replacement => entry !== null)
    : [];
  return {
    enabled: rules.enabled === true,
    sheetNumber: { case: oneOf(CASE_VALUES, sheetNumber.case), separator: oneOf(SEPARATOR_VALUES, sheetNumber.separator) },
    sheetTitle: { case: oneOf(CASE_VALUES, sheetTitle.case) },
    replacements,
  };
}
