import { describe, expect, it } from 'vitest';
import { DEFAULT_DATA_RULES, type DataRules } from './dataRules';
import { rulesAreDefault, rulesHaveNoEffect } from './rulePredicates';

const blankEntry = { id: '1', field: 'both' as const, find: '', replace: 'x', regex: false };
const realEntry = { ...blankEntry, find: 'x' };

describe('rulesHaveNoEffect and rulesAreDefault', () => {
  it.each<[string, Partial<DataRules>, boolean, boolean]>([
    ['defaults', {}, true, true],
    ['defaults switched on', { enabled: true }, true, true],
    ['an entry with an empty find', { replacements: [blankEntry] }, true, false],
    ['an entry with a find', { replacements: [blankEntry, realEntry] }, false, false],
    ['sheet number case', { sheetNumber: { case: 'lower', separator: 'as-is' } }, false, false],
    ['separator', { sheetNumber: { case: 'as-is', separator: 'none' } }, false, false],
    ['title case', { sheetTitle: { case: 'title' } }, false, false],
  ])('%s', (_, changes, noEffect, isDefault) => {
    const rules = { ...DEFAULT_DATA_RULES, ...changes };
    expect(rulesHaveNoEffect(rules)).toBe(noEffect);
    expect(rulesAreDefault(rules)).toBe(isDefault);
  });
});
