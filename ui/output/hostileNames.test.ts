// Hostile and accented titles through the whole naming path: the stored fields, the data
// rules, the rendered name and the name the rename writes to disk.
import { describe, expect, it } from 'vitest';
import { DEFAULT_DATA_RULES, applyDataRules, type DataRules, type Replacement } from '../naming';
import { createFakeFileSystem } from './fakeFileSystem';
import { outputName } from './outputName';
import { renameSourceFiles } from './renameSourceFiles';
import { sessionFile } from './testFiles';

const TEMPLATE = '{prefix} {sheet_number} - {sheet_title}';
// Written to disk as U+FFFD: counted as what it is, three bytes.
const bytes = (text: string) => new TextEncoder().encode(text).length;
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

const replacement = (find: string, replace: string): Replacement => ({ id: find, field: 'sheet_title', find, replace, regex: true });
const rules = (over: Partial<DataRules> = {}): DataRules => ({ ...DEFAULT_DATA_RULES, enabled: true, ...over });
const TITLE_CASE = rules({ sheetTitle: { case: 'title' } });

interface Case {
  name: string;
  title: string;
  original?: string;
  rules?: DataRules;
  /** The name on disk; a function when only its properties are known. */
  expected: string | ((name: string) => void);
}

const cases: Case[] = [
  { name: 'accented capitals in title case', title: 'ÉLÉVATION NORD', rules: TITLE_CASE, expected: '001 A-101 - Élévation Nord.pdf' },
  { name: 'a section mark after a hyphen', title: 'COUPE A-A', rules: TITLE_CASE, expected: '001 A-101 - Coupe A-A.pdf' },
  { name: 'small words between spaces', title: 'PLAN OF THE ROOF', rules: TITLE_CASE, expected: '001 A-101 - Plan of the Roof.pdf' },
  { name: 'decomposed accents come out composed', title: 'E\u0301TAGE 2', rules: TITLE_CASE, expected: '001 A-101 - Étage 2.pdf' },
  { name: 'a right-to-left override', title: 'Plan\u202Eexe.fdp', expected: '001 A-101 - Planexe.fdp.pdf' },
  {
    name: 'isolates, direction marks, zero-width space and byte-order mark',
    title: '\u2066Plan\u2069\u200E \u200F\u200Bnord\uFEFF',
    expected: '001 A-101 - Plan nord.pdf',
  },
  { name: 'joiners that Persian and emoji need', title: 'نیم\u200Cفاصله \u{1F468}\u200D\u{1F527}', expected: '001 A-101 - نیم\u200Cفاصله \u{1F468}\u200D\u{1F527}.pdf' },
  {
    name: 'a disguised original name',
    title: '',
    original: 'scan\u202Efdp.exe.pdf',
    expected: '001 A-101 scanfdp.exe.pdf',
  },
  {
    // Without the u flag "." takes half of each four-byte letter; the halves left alone
    // would be written as three bytes each.
    name: 'a replacement that splits surrogate pairs',
    title: '\u{1F3D7}'.repeat(120),
    rules: rules({ replacements: [replacement('(.).', '$1')] }),
    expected: (name) => {
      expect(name).toBe('001 A-101.pdf');
    },
  },
  {
    name: 'a long title of pairs with halves among them',
    title: '\u{1F3D7}\uD83C'.repeat(80),
    expected: (name) => {
      expect(bytes(`${name.slice(0, -4)} (10000).pdf`)).toBeLessThanOrEqual(255);
      expect(name).toMatch(/^001 A-101 - (\u{1F3D7})+\.pdf$/u);
    },
  },
];

describe('hostile and accented names', () => {
  it.each(cases)('$name', async ({ title, original, rules: ruleSet, expected }) => {
    const metadata = { sheet_number: 'A-101', sheet_title: title };
    const effective = ruleSet ? applyDataRules(metadata, ruleSet) : metadata;
    const file = sessionFile('a', {
      local_path: '/p/scan.pdf',
      filename: 'scan.pdf',
      original_filename: original ?? null,
      metadata,
      effective,
    } as Parameters<typeof sessionFile>[1]);
    const template = original === undefined ? TEMPLATE : `${TEMPLATE} {original}`;
    const rendered = outputName(file, 0, template, 3, 1);
    const fs = createFakeFileSystem({ caseSensitive: true, files: { '/p/scan.pdf': 'x' } });
    const [result] = await renameSourceFiles([file], [file], template, 3, 1, undefined, fs);
    expect(result).toMatchObject({ outcome: 'renamed', filename: rendered, newPath: `/p/${rendered}` });
    expect(fs.paths()).toEqual([`/p/${rendered}`]);
    expect(bytes(rendered)).toBeLessThanOrEqual(255);
    expect(rendered).not.toMatch(LONE_SURROGATE);
    if (typeof expected === 'string') expect(rendered).toBe(expected);
    else expected(rendered);
  });
});
