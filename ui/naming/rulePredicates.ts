import type { DataRules } from './dataRules';

function settingsAreAsIs(rules: DataRules): boolean {
  return (
    rules.sheetNumber.case === 'as-is' && rules.sheetNumber.separator === 'as-is' && rules.sheetTitle.case === 'as-is'
  );
}

/** True when the rules, switched on, would change nothing beyond tidying white space. */
export function rulesHaveNoEffect(rules: DataRules): boolean {
  return settingsAreAsIs(rules) && rules.replacements.every((replacement) => replacement.find === '');
}

/** True when the rules are the defaults, whatever `enabled` says. */
export function rulesAreDefault(rules: DataRules): boolean {
  return settingsAreAsIs(rules) && rules.replacements.length === 0;
}
