// Run with: npx vitest bench --run bench/naming.bench.ts
// One iteration names a whole list of 10,000 files, as the table and the automatic rename do.
import { bench, describe } from 'vitest';
import { applyDataRules } from '../naming/applyDataRules';
import { DEFAULT_DATA_RULES, type DataRules } from '../naming/dataRules';
import { DEFAULT_FILENAME_TEMPLATE } from '../naming/filenameTokens';
import { renderFilename } from '../naming/renderFilename';
import type { SheetFields } from '../naming/sheetFields';

const DISCIPLINES = ['A', 'S', 'M', 'E', 'P', 'FP', 'C', 'L'];
const TITLES = ['FIRST FLOOR PLAN', 'ROOF PLAN - HVAC', 'DETAILS OF THE STAIR', 'BUILDING SECTIONS', 'REFLECTED CEILING PLAN'];

const files = Array.from({ length: 10_000 }, (_, i) => {
  const metadata: SheetFields = {
    sheet_number: i % 17 === 0 ? '' : `${DISCIPLINES[i % DISCIPLINES.length]}${i % 3 === 0 ? ' ' : ''}${100 + (i % 900)}`,
    sheet_title: i % 23 === 0 ? '' : `${TITLES[i % TITLES.length]}  LEVEL ${i % 12}`,
  };
  return { metadata, pinned: i % 50 === 0 ? ['sheet_title'] : [], original: `Scan_${i}.pdf` };
});

const ENABLED_RULES: DataRules = {
  enabled: true,
  sheetNumber: { case: 'upper', separator: 'dash' },
  sheetTitle: { case: 'title' },
  replacements: [
    { id: '1', field: 'sheet_title', find: 'plan', replace: 'Plan View', regex: false },
    { id: '2', field: 'both', find: 'level (\\d+)', replace: 'L$1', regex: true },
  ],
};

function nameAll(rules: DataRules): number {
  let length = 0;
  for (let i = 0; i < files.length; i++) {
    const { metadata, pinned, original } = files[i];
    length += renderFilename(DEFAULT_FILENAME_TEMPLATE, i, 3, 1, applyDataRules(metadata, rules, pinned), original).length;
  }
  return length;
}

describe('renderFilename over 10,000 files', () => {
  bench('default data rules', () => {
    nameAll(DEFAULT_DATA_RULES);
  });
  bench('rules on: separator, upper and title case, two replacements', () => {
    nameAll(ENABLED_RULES);
  });
});
