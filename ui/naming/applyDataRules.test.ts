import { describe, expect, it } from 'vitest';
import { applyDataRules, effectiveMetadata, getRuledFields } from './applyDataRules';
import { DEFAULT_DATA_RULES, type DataRules, type Replacement } from './dataRules';

function rules(changes: Partial<DataRules> = {}): DataRules {
  return { ...DEFAULT_DATA_RULES, enabled: true, ...changes };
}

function replacement(field: Replacement['field'], find: string, replace: string, regex = false): Replacement {
  return { id: `${field}:${find}`, field, find, replace, regex };
}

const SHOUTING = rules({
  sheetNumber: { case: 'upper', separator: 'dash' },
  sheetTitle: { case: 'title' },
});

describe('applyDataRules', () => {
  it('answers the very record when the rules are off, a new one when on', () => {
    const metadata = { sheet_number: ' a101 ', sheet_title: 'x' };
    expect(applyDataRules(metadata, { ...SHOUTING, enabled: false })).toBe(metadata);
    const ruled = applyDataRules(metadata, SHOUTING);
    expect(ruled).not.toBe(metadata);
    expect(metadata).toEqual({ sheet_number: ' a101 ', sheet_title: 'x' });
  });

  it('runs separator, then case, then the replacements in list order', () => {
    const ordered = rules({
      sheetNumber: { case: 'upper', separator: 'dash' },
      sheetTitle: { case: 'title' },
      replacements: [
        replacement('both', 'A-', 'ARCH '),
        replacement('sheet_title', 'floor plan', 'FP'),
        replacement('sheet_number', 'ARCH', 'A'),
        replacement('sheet_title', 'FP', 'Plan'),
      ],
    });
    expect(applyDataRules({ sheet_number: 'a 101', sheet_title: ' first\n floor   plan ' }, ordered)).toEqual({
      sheet_number: 'A 101',
      sheet_title: 'First Plan',
    });
  });

  it('tidies white space even when every setting is as-is', () => {
    expect(applyDataRules({ sheet_number: '  A  101 ' }, rules())).toEqual({ sheet_number: 'A 101' });
  });

  it('only tidies a pinned field, even when a replacement targets it', () => {
    const targeted = rules({ ...SHOUTING, replacements: [replacement('both', 'plan', 'PLN')] });
    expect(
      applyDataRules({ sheet_number: ' a101 ', sheet_title: ' floor  plan ' }, targeted, ['sheet_title']),
    ).toEqual({ sheet_number: 'A-101', sheet_title: 'floor plan' });
  });

  it('leaves empty and missing fields alone and passes other members through', () => {
    const metadata = { sheet_number: '', revision: '  B  ' };
    expect(applyDataRules(metadata, rules({ replacements: [replacement('both', 'x*', 'Z', true)] }))).toEqual({
      sheet_number: '',
      revision: '  B  ',
    });
  });

  it('keeps a value emptied by a replacement empty', () => {
    expect(applyDataRules({ sheet_title: ' N.T.S. ' }, rules({ replacements: [replacement('sheet_title', '^.*$', '', true)] }))).toEqual({
      sheet_title: '',
    });
  });
});

describe('getRuledFields', () => {
  it.each([
    ['rules off', { sheet_number: ' a101 ' }, { ...SHOUTING, enabled: false }, []],
    ['tidying alone counts', { sheet_number: '  A  101 ', sheet_title: 'PLAN' }, rules(), ['sheet_number']],
    ['both changed, in field order', { sheet_title: 'PLAN', sheet_number: 'a101' }, SHOUTING, ['sheet_number', 'sheet_title']],
    ['already ruled values', { sheet_number: 'A-101', sheet_title: 'First Floor' }, SHOUTING, []],
    ['empty value never reported', { sheet_number: '', sheet_title: '' }, rules({ replacements: [replacement('both', '^', 'X', true)] }), []],
  ])('%s', (_, metadata, ruleSet, expected) => {
    expect(getRuledFields(metadata, ruleSet)).toEqual(expected);
  });
});

describe('effectiveMetadata', () => {
  it('prefers the effective fields and falls back to the stored ones', () => {
    const metadata = { sheet_number: 'a101' };
    const effective = { sheet_number: 'A-101' };
    expect(effectiveMetadata({ metadata, effective })).toBe(effective);
    expect(effectiveMetadata({ metadata })).toBe(metadata);
    expect(effectiveMetadata({ metadata, effective: null })).toBe(metadata);
  });
});
