import { applyCase } from './applyCase';
import { applyReplacement } from './applyReplacement';
import { applySeparator } from './applySeparator';
import type { DataRules, Replacement } from './dataRules';
import { RULE_FIELDS, type RuleField, type SheetFields } from './sheetFields';
import { tidyWhiteSpace } from './whiteSpace';

function ruleField(value: string, key: RuleField, rules: DataRules): string {
  let result =
    key === 'sheet_number'
      ? applyCase(applySeparator(value, rules.sheetNumber.separator), rules.sheetNumber.case)
      : applyCase(value, rules.sheetTitle.case);
  for (const replacement of rules.replacements) {
    if (appliesTo(replacement, key)) result = applyReplacement(result, replacement);
  }
  return result;
}

function appliesTo(replacement: Replacement, key: RuleField): boolean {
  return replacement.field === key || replacement.field === 'both';
}

/**
 * The fields after the rules. Disabled rules answer the record itself; otherwise a copy in
 * which pinned fields are only tidied. Empty fields stay as they are.
 */
export function applyDataRules<T extends SheetFields>(
  metadata: T,
  rules: DataRules,
  pinnedFields: readonly string[] = [],
): T {
  if (rules.enabled !== true) return metadata;
  const result: SheetFields = { ...metadata };
  for (const key of RULE_FIELDS) {
    const value = result[key];
    if (typeof value !== 'string' || value === '') continue;
    const tidied = tidyWhiteSpace(value);
    result[key] = pinnedFields.includes(key) ? tidied : ruleField(tidied, key, rules);
  }
  return result as T;
}

/** A file's fields as the views and output names use them. */
export function effectiveMetadata<T extends SheetFields>(file: { metadata: T; effective?: T | null }): T {
  return file.effective ?? file.metadata;
}

/** The rule fields whose non-empty stored value the rules would change, pins disregarded. */
export function getRuledFields(metadata: SheetFields, rules: DataRules): RuleField[] {
  if (rules.enabled !== true) return [];
  const ruled = applyDataRules(metadata, rules);
  return RULE_FIELDS.filter((key) => {
    const stored = metadata[key];
    return typeof stored === 'string' && stored !== '' && ruled[key] !== stored;
  });
}
