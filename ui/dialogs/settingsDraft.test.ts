import { describe, expect, test } from 'vitest';
import { DEFAULT_FILENAME_TEMPLATE } from '../naming';
import {
  draftFromSettings,
  effectiveStart,
  previewName,
  saveSteps,
  startAtText,
  widthOptionLabel,
  type SettingsValues,
} from './settingsDraft';

const stored: SettingsValues = {
  filenameTemplate: DEFAULT_FILENAME_TEMPLATE,
  prefixWidth: 3,
  prefixStart: 1,
  outputDirectory: null,
  autoRename: false,
  autoExport: false,
  autoAccept: false,
};

describe('Start at', () => {
  test.each([
    ['1a2', '12'],
    ['', ''],
    ['0', '0'],
    [' 7 ', '7'],
    ['-3', '3'],
    ['1e5', '15'],
    ['1000000000000000', '1000000000000000'],
    // Past the largest start: kept at it, so the stored text reads back as the same number.
    ['1000000000000001', '1000000000000000'],
    ['9999999999999999999999', '1000000000000000'],
    ['0000000000000000000042', '0000000000000000000042'],
  ])('typing %j keeps %j', (typed, kept) => {
    expect(startAtText(typed)).toBe(kept);
  });

  test.each([
    ['', 1],
    ['0', 1],
    ['000', 1],
    ['12', 12],
    ['007', 7],
    ['1000000000000000', 1e15],
  ])('%j counts as %i', (text, n) => {
    expect(effectiveStart(text)).toBe(n);
  });
});

test.each([
  [2, 150, '2 digits  (e.g. 150)'],
  [3, 1, '3 digits  (e.g. 001)'],
  [4, 12, '4 digits  (e.g. 0012)'],
])('width %i from %i reads %j', (width, start, label) => {
  expect(widthOptionLabel(width, start)).toBe(label);
});

describe('preview', () => {
  const draft = draftFromSettings(stored);
  test.each([
    ['no files: the sample', null, null, '001 A101 - FLOOR PLAN.pdf'],
    ['the first file', { sheet_number: 'S-1', sheet_title: 'Roof' }, 'plan7.pdf', '001 S-1 - Roof.pdf'],
  ])('%s', (_, metadata, original, name) => {
    expect(previewName(draft, metadata, original)).toBe(name);
  });

  test('start at 0 numbers from 1; {original} uses the sample name', () => {
    expect(previewName({ ...draft, template: '{prefix}_{original}', prefixStart: '0' }, null, null)).toBe('001_scan01.pdf');
  });
});

describe('Save', () => {
  const draft = draftFromSettings(stored);
  test.each<[string, Partial<typeof draft>, unknown[]]>([
    ['nothing changed', {}, []],
    ['start emptied while stored 1', { prefixStart: '' }, []],
    ['start 0 while stored 1', { prefixStart: '0' }, []],
    ['an empty folder is never stored', { outputDirectory: '' }, []],
    [
      'every setting, folder first and the automations last',
      {
        autoAccept: true,
        autoRename: true,
        autoExport: true,
        prefixStart: '5',
        prefixWidth: 4,
        template: '{original}',
        outputDirectory: '/out',
      },
      [
        { setting: 'outputDirectory', value: '/out' },
        { setting: 'template', value: '{original}' },
        { setting: 'prefixWidth', value: 4 },
        { setting: 'prefixStart', value: 5 },
        { setting: 'autoExport', value: true },
        { setting: 'autoRename', value: true },
        { setting: 'autoAccept', value: true },
      ],
    ],
  ])('%s', (_, edit, steps) => {
    expect(saveSteps({ ...draft, ...edit }, stored)).toEqual(steps);
  });

  test('a start emptied while stored 7 sends 1', () => {
    expect(saveSteps({ ...draft, prefixStart: '' }, { ...stored, prefixStart: 7 })).toEqual([
      { setting: 'prefixStart', value: 1 },
    ]);
  });
});
