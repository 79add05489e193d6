import type { DataRules } from './dataRules';

/** Compact JSON with a fixed member order, so equal rules always give equal text. */
export function serializeDataRules(rules: DataRules): string {
  return JSON.stringify({
    enabled: rules.enabled,
    sheetNumber: { case: rules.sheetNumber.case, separator: rules.sheetNumber.separator },
    sheetTitle: { case: rules.sheetTitle.case },
    replacements: rules.replacements.map(({ id, field, find, replace, regex }) => ({ id, field, find, replace, regex })),
  });
}
