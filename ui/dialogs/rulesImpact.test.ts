import { describe, expect, test } from 'vitest';
import { DEFAULT_DATA_RULES, applyDataRules, type DataRules } from '../naming';
import { replacementIsInvalid } from './ruleOptions';
import { automationWarning, computeImpact, impactLine, impactOfEntries, impactTooltip, type ImpactFile } from './rulesImpact';

const on: DataRules = { ...DEFAULT_DATA_RULES, enabled: true };
const upperNumbers: DataRules = { ...on, sheetNumber: { case: 'upper', separator: 'as-is' } };
const file = (sheet_number?: string, sheet_title?: string, pinned_fields: string[] = [], filename = 'f.pdf'): ImpactFile => ({
  filename,
  metadata: { sheet_number, sheet_title },
  pinned_fields,
});

describe('counts', () => {
  test('totals count non-blank values; changes compare with the trimmed stored value', () => {
    const impact = computeImpact(
      [
        file('a101', '  Roof Plan  '), // title differs only by outer spaces: unchanged
        file('A102', 'Roof  Plan'), // doubled inner space is tidied: changed
        file('   ', ''), // blank everywhere: counted nowhere
        file('b1'),
      ],
      upperNumbers,
    );
    expect(impact.fileCount).toBe(4);
    expect(impact.fields).toEqual([
      { key: 'sheet_number', label: 'Sheet Number', total: 3, changed: 2 },
      { key: 'sheet_title', label: 'Sheet Title', total: 2, changed: 1 },
    ]);
  });

  test('a field no file has is left out', () => {
    expect(computeImpact([file('A1')], on).fields.map((f) => f.key)).toEqual(['sheet_number']);
  });

  test('pinned fields are only tidied, counted, and named by sheet number or file name', () => {
    const impact = computeImpact(
      [file('a1', 'x', ['sheet_number', 'sheet_title']), file('', 'y', ['sheet_title'], 'scan 4.pdf'), file('a2')],
      upperNumbers,
    );
    expect(impact.fields[0]).toMatchObject({ total: 2, changed: 1 });
    expect(impact.pinnedCount).toBe(3);
    expect(impact.pinnedNames).toEqual(['a1', 'scan 4.pdf']);
    expect(impactTooltip(impact)).toBe('Changes 1 of 2 Sheet Number values. 3 fields pinned (exempt from rules) on: a1, scan 4.pdf.');
  });
});

test('entries counted by their effective fields agree with ruling the stored fields', () => {
  const files = [file('a101', ' Roof  Plan '), file('A-2', 'x', ['sheet_number']), file('', 'site')];
  const entries = files.map((f) => ({ ...f, effective: applyDataRules(f.metadata!, upperNumbers, [...f.pinned_fields!]) }));
  expect(impactOfEntries(entries)).toEqual(computeImpact(files, upperNumbers));
});

describe('line and tooltip', () => {
  test.each<[string, ImpactFile[], DataRules, unknown, string | null]>([
    ['no files', [], upperNumbers, { kind: 'no-files', text: 'Add files to see their effect.' }, null],
    ['rules off', [file('a1')], { ...upperNumbers, enabled: false }, { kind: 'off', text: 'Rules off — showing raw values.' }, null],
    ['nothing changed', [file('A1')], upperNumbers, { kind: 'unchanged', text: 'No files affected.', pinned: 0 }, null],
    [
      'one pin, nothing changed',
      [file('A1', '', ['sheet_number'])],
      upperNumbers,
      { kind: 'unchanged', text: 'No files affected.', pinned: 1 },
      '1 field pinned (exempt from rules) on: A1.',
    ],
    [
      'both fields changed',
      [file('a1', 'x  y'), file('A2', 'z')],
      upperNumbers,
      {
        kind: 'changes',
        pinned: 0,
        changes: [
          { key: 'sheet_number', label: 'Sheet Number', total: 2, changed: 1 },
          { key: 'sheet_title', label: 'Sheet Title', total: 2, changed: 1 },
        ],
      },
      'Changes 1 of 2 Sheet Number values and 1 of 2 Sheet Title values.',
    ],
  ])('%s', (_, files, rules, line, tooltip) => {
    const impact = computeImpact(files, rules);
    expect(impactLine(impact, rules.enabled)).toEqual(line);
    if (rules.enabled) expect(impactTooltip(impact)).toBe(tooltip);
  });
});

test.each([
  [false, true, true, null],
  [true, false, false, null],
  [true, true, false, 'Auto Rename is on — applying will rewrite file names on disk.'],
  [true, false, true, 'Auto Export is on — applying will rewrite file names on disk.'],
  [true, true, true, 'Auto Rename and Auto Export are on — applying will rewrite file names on disk.'],
])('warning with draft %s, rename %s, export %s', (draft, rename, exp, text) => {
  expect(automationWarning(draft, rename, exp)).toBe(text);
});

test.each([
  ['([', true, true],
  ['([', false, false],
  ['', true, false],
  ['(\\d+)', true, false],
  // Fine without the unicode flag, which the rule application does not use.
  ['\\p', true, false],
  ['a{2', true, false],
  ['*', true, true],
])('find %j, regex %s: invalid %s', (find, regex, invalid) => {
  expect(replacementIsInvalid({ find, regex })).toBe(invalid);
});
