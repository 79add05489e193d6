import { afterEach, describe, expect, it, vi } from 'vitest';
import { sessionFile } from '../output/testFiles';
import type { FileEntry } from '../pipeline';
import type { SessionFile } from '../store/sessionFiles';
import { rowMenuItems, viewerMenuItems, type RowMenuFacts, type RowMenuItem, type ViewerMenuItem } from './contextMenuEntries';

const entry = (id: string, fields: Partial<SessionFile> = {}): FileEntry => {
  const file = sessionFile(id, fields);
  return { ...file, effective: file.metadata };
};

const inShell = (path?: string | null) => !!path && !path.startsWith('browser-file://');
const inBrowser = () => false;

const files = [
  entry('a', { local_path: '/d/a.pdf', auto_fields: ['sheet_number'] }),
  entry('b', { local_path: '/d/b.pdf', status: 'failed' }),
  entry('c', { local_path: '/d/c.pdf', status: 'failed' }),
];

function facts(over: Partial<RowMenuFacts> = {}): RowMenuFacts {
  return {
    file: files[0],
    targets: ['a'],
    files,
    autoRename: false,
    autoExport: false,
    isRenaming: false,
    isExporting: false,
    checkedCount: 0,
    viewedMissing: false,
    hasViewed: true,
    anyExportable: true,
    isMac: false,
    canRevealPath: inShell,
    revealLabel: 'Show in Folder',
    ...over,
  };
}

/** The menu written as one line per entry: "label [hint] (off)", or "—" for a divider. */
const show = (items: readonly (RowMenuItem | ViewerMenuItem)[]) =>
  items.map((i) => (i === 'divider' ? '—' : `${i.label}${i.hint ? ` [${i.hint}]` : ''}${i.disabled ? ' (off)' : ''}`));

afterEach(() => vi.unstubAllGlobals());

describe('rowMenuItems', () => {
  it('a single file to review, in the desktop host', () => {
    expect(show(rowMenuItems(facts()))).toEqual([
      'Accept',
      'Rename [Ctrl+S]',
      'Export',
      '—',
      'Show in Folder',
      'Open original PDF',
      '—',
      'Copy',
      '—',
      'Remove from list [Del]',
    ]);
  });

  it('two checked files: plural counts, no reveal, open or copy', () => {
    expect(show(rowMenuItems(facts({ file: files[0], targets: ['a', 'b'], checkedCount: 2 })))).toEqual([
      'Retry',
      'Rename 2 files [Ctrl+S]',
      'Export 2 files',
      '—',
      'Remove 2 files from list [Del]',
    ]);
  });

  it.each<[string, Partial<RowMenuFacts>, string]>([
    ['one failed file', { file: files[1], targets: ['b'] }, 'Retry'],
    ['three checked, two failed', { targets: ['a', 'b', 'c'], checkedCount: 3 }, 'Retry 2 files'],
    [
      'one still processing when its polling time ran out',
      { file: { ...entry('p', { status: 'processing' }), polling_ended: true }, targets: ['p'], files: [{ ...entry('p', { status: 'processing' }), polling_ended: true }] },
      'Retry',
    ],
  ])('retry over %s', (_, over, label) => {
    expect(show(rowMenuItems(facts(over)))[0]).toBe(label);
  });

  it('with both automations on and nothing to accept or retry, starts with the reveal entry', () => {
    const plain = entry('p', { local_path: '/d/p.pdf' });
    expect(show(rowMenuItems(facts({ file: plain, targets: ['p'], files: [plain], autoRename: true, autoExport: true })))[0]).toBe(
      'Show in Folder',
    );
  });

  it.each<[string, Partial<RowMenuFacts>, string, boolean]>([
    ['rename while a rename runs', { isRenaming: true }, 'Rename', true],
    ['rename of a viewed file gone from disk', { viewedMissing: true }, 'Rename', true],
    ['rename of checked files while the viewed one is missing', { viewedMissing: true, checkedCount: 1 }, 'Rename', false],
    ['rename with nothing viewed or checked', { hasViewed: false }, 'Rename', true],
    ['export while an export runs', { isExporting: true }, 'Export', true],
    ['export with nothing exportable', { anyExportable: false }, 'Export', true],
    ['reveal in a plain browser', { canRevealPath: inBrowser }, 'Show in Folder', true],
    ['open in a plain browser', { canRevealPath: inBrowser }, 'Open original PDF', true],
    ['reveal of an exported copy whose source is a browser file', { file: entry('x', { local_path: 'browser-file://1/x.pdf', exported_path: '/out/x.pdf' }) }, 'Show in Folder', false],
    ['open of a browser file', { file: entry('x', { local_path: 'browser-file://1/x.pdf', exported_path: '/out/x.pdf' }) }, 'Open original PDF', true],
  ])('%s: disabled %s', (_, over, label, disabled) => {
    const item = rowMenuItems(facts(over)).find((i) => i !== 'divider' && i.label.startsWith(label));
    expect(item !== 'divider' && item?.disabled).toBe(disabled);
  });

  it('on a Mac the hints are symbols', () => {
    vi.stubGlobal('navigator', { ...navigator, userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', platform: 'MacIntel' });
    const labels = show(rowMenuItems(facts({ isMac: true })));
    expect(labels).toContain('Rename [\u2318S]');
    expect(labels.at(-1)).toBe('Remove from list [\u232B]');
  });
});

describe('viewerMenuItems', () => {
  it('in the desktop host', () => {
    expect(show(viewerMenuItems(files[0], inShell, 'Show in Folder'))).toEqual([
      'Rotate right [R]',
      'Rotate left',
      '—',
      'Fit width [Ctrl+2]',
      'Fit page [Ctrl+0]',
      'Actual size',
      '—',
      'Show in Folder',
      'Open original PDF',
      'Copy',
    ]);
  });

  it('in a plain browser leaves out reveal and open', () => {
    expect(show(viewerMenuItems(files[0], inBrowser, 'Show in Folder')).slice(-2)).toEqual(['—', 'Copy']);
  });
});
