import { describe, expect, it } from 'vitest';
import { DEFAULT_DATA_RULES, type DataRules } from '../naming';
import { sessionFile } from '../output/testFiles';
import type { FileEntry } from '../pipeline';
import type { SessionFile } from '../store/sessionFiles';
import * as d from './derivedValues';
import { EMPTY_SELECTION, viewFile, type Selection } from './selection';

const naming: d.Naming = { filenameTemplate: '{prefix}_{sheet_number}', prefixWidth: 3, prefixStart: 1 };

function entry(id: string, fields: Partial<SessionFile> & { sheet?: string } = {}): FileEntry {
  const file = sessionFile(id, fields);
  return { ...file, effective: file.metadata };
}

const placed = (file: FileEntry, index: number): d.PlacedFile => ({ file, index });

describe('renameWouldChange', () => {
  it.each([
    ['the name on disk is the rendered name', '/d/002_A1.pdf', false],
    ['a numbered variant of it', '/d/002_A1 (3).pdf', false],
    ['another name', '/d/scan.pdf', true],
    ['a different letter case', '/d/002_a1.pdf', true],
  ])('%s', (_, path, expected) => {
    // Position 1 renders prefix 002.
    expect(d.renameWouldChange([placed(entry('x', { sheet: 'A1', local_path: path }), 1)], naming)).toBe(expected);
  });

  // The button is primary only for files a rename would touch.
  it.each<[string, Partial<SessionFile> & { sheet?: string }]>([
    ['no path', { sheet: 'A1', local_path: null }],
    ['no fields yet', { local_path: '/d/scan.pdf' }],
    ['out of credits before any field came', { status: 'failed', local_path: '/d/scan.pdf' }],
    ['still queued, with a typed field', { sheet: 'A1', status: 'pending', local_path: '/d/scan.pdf' }],
    ['still uploading', { sheet: 'A1', status: 'uploading', local_path: '/d/scan.pdf' }],
  ])('ignores a target with %s', (_, fields) => {
    expect(d.renameWouldChange([placed(entry('x', fields), 0)], naming)).toBe(false);
  });
});

describe('exportWouldChange', () => {
  const exported = { sheet: 'A1', exported_path: '/out/001_A1.pdf' };
  it.each<[string, Partial<SessionFile> & { sheet?: string }, boolean]>([
    ['never exported', { sheet: 'A1' }, true],
    ['exported under its rendered name', exported, false],
    ['exported under a numbered variant', { ...exported, exported_path: '/out/001_A1 (1).pdf' }, false],
    ['exported under an older name', { ...exported, exported_path: '/out/old.pdf' }, true],
    ['rotated since', { ...exported, rotation: 90, exported_rotation: 0 }, true],
    ['rotation 0 against a missing one', { ...exported, rotation: 0, exported_rotation: null }, false],
    ['not exportable (no searchable copy)', { sheet: 'A1', extraction_method: null }, false],
    ['not exportable (still processing)', { sheet: 'A1', status: 'processing' }, false],
  ])('%s', (_, fields, expected) => {
    expect(d.exportWouldChange([placed(entry('x', fields), 0)], naming)).toBe(expected);
  });
});

describe('small derived values', () => {
  it('counts done and to-review files', () => {
    const files = [
      entry('a', { auto_accepted: true }),
      entry('b', { auto_fields: ['sheet_number'] }),
      entry('c', { auto_fields: ['sheet_number'], status: 'processing' }),
      entry('d'),
    ];
    expect(d.reviewCounts(files)).toEqual({ done: 1, toReview: 1 });
  });

  it.each([
    ['', ['a', 'b', 'c']],
    ['   ', ['a', 'b', 'c']],
    [' PLAN ', ['a']],
    ['a-2', ['b']],
    ['floor', ['c']],
    ['nothing', []],
  ])('the filter %j shows %j', (query, expected) => {
    const files = [
      entry('a', { filename: 'Plan.pdf' }),
      entry('b', { sheet: 'A-201' }),
      { ...entry('c'), metadata: {}, effective: { sheet_title: 'FLOOR 2' } },
    ];
    expect(d.visibleIds(files, query)).toEqual(expected);
  });

  it('shows the rules-off badge only for switched-off rules that would change something', () => {
    const upper: DataRules = { ...DEFAULT_DATA_RULES, sheetNumber: { case: 'upper', separator: 'as-is' } };
    expect(d.rulesOffBadge(DEFAULT_DATA_RULES)).toBe(false);
    expect(d.rulesOffBadge(upper)).toBe(true);
    expect(d.rulesOffBadge({ ...upper, enabled: true })).toBe(false);
    expect(d.activeRules(DEFAULT_DATA_RULES, upper)).toBe(upper);
    expect(d.activeRules(upper, null)).toBe(upper);
  });

  it('picks the release to show and the feature release', () => {
    const r = (version: string, feature = false) => ({ version, feature });
    const releases = [r('0.6.1'), r('0.6.0', true), r('0.5.0', true)];
    expect(d.releaseToShow(releases.slice(0, 2), releases)).toEqual(r('0.6.1'));
    expect(d.releaseToShow([], releases)).toEqual(r('0.6.1'));
    expect(d.releaseToShow([], [])).toBeNull();
    expect(d.featureRelease(releases.slice(0, 2))).toEqual(r('0.6.0', true));
    expect(d.featureRelease([r('0.6.1')])).toBeNull();
  });
});

describe('createEntryFacts', () => {
  it('works a file out again only when the entry, its position or the naming changes', () => {
    const facts = d.createEntryFacts();
    const file = entry('x', { sheet: 'A1', local_path: '/d/001_A1.pdf' });
    const first = facts(file, 0, naming);
    expect(first).toMatchObject({ name: '001_A1.pdf', rename: false, export: true });
    expect(facts(file, 0, naming)).toBe(first);
    expect(facts(file, 1, naming)).toMatchObject({ name: '002_A1.pdf', rename: true });
    expect(facts({ ...file, local_path: '/d/other.pdf' }, 1, naming).rename).toBe(true);
    expect(facts(file, 1, { ...naming }).name).toBe('002_A1.pdf');
  });
});

describe('createDerivations', () => {
  const files = [entry('a', { sheet: 'A1', local_path: '/d/a.pdf' }), entry('b', { sheet: 'B1' }), entry('c')];
  const inputs = (over: Partial<d.DerivationInputs> = {}): d.DerivationInputs => ({
    ...naming,
    files,
    selection: EMPTY_SELECTION,
    filterQuery: '',
    dataRules: DEFAULT_DATA_RULES,
    draftRules: null,
    ...over,
  });

  it('derives the viewed file, its neighbours and its output name', () => {
    const derive = d.createDerivations();
    const v = derive(inputs({ selection: viewFile(EMPTY_SELECTION, 'b') }));
    expect(v).toMatchObject({ viewedIndex: 1, hasNext: true, hasPrevious: true, filenamePreview: '002_B1.pdf' });
    expect(v.targets.map((t) => t.file.id)).toEqual(['b']);
    const none = derive(inputs());
    expect(none).toMatchObject({ viewedFile: null, viewedIndex: -1, hasNext: false, hasPrevious: false, filenamePreview: '' });
    expect(derive(inputs({ selection: viewFile(EMPTY_SELECTION, 'c') })).hasNext).toBe(false);
  });

  it('recomputes a value only when its own inputs change', () => {
    const derive = d.createDerivations();
    const checked: Selection = { selectedFileId: null, checkedIds: new Set(['a', 'c']), anchor: null };
    const first = derive(inputs({ selection: checked }));
    expect(first.targets.map((t) => [t.file.id, t.index])).toEqual([['a', 0], ['c', 2]]);
    expect(first.renameWouldChange).toBe(true);

    const filtered = derive(inputs({ selection: checked, filterQuery: 'a1' }));
    expect(filtered.targets).toBe(first.targets);
    expect(filtered.visibleIds).toEqual(['a']);

    const renamed = derive(inputs({ selection: checked, filenameTemplate: '{original}' }));
    expect(renamed.targets).toBe(first.targets);
    expect(renamed.renameWouldChange).toBe(false);

    const moreFiles = derive(inputs({ selection: checked, files: [...files] }));
    expect(moreFiles.targets).not.toBe(first.targets);
  });
});
