import { describe, expect, it } from 'vitest';
import { sessionFile } from '../output/testFiles';
import type { FileEntry } from '../pipeline';
import type { SessionFile } from '../store/sessionFiles';
import { renderedName } from './derivedValues';
import { fieldCell, rowNumber, statusView, syncMarker, type SyncFlags } from './fileTableCells';

type Fields = Partial<SessionFile> & { effective?: FileEntry['effective']; error?: string };

function entry(fields: Fields = {}): FileEntry {
  const { effective, ...rest } = fields;
  const file = sessionFile('f', rest);
  return { ...file, effective: effective ?? file.metadata };
}

describe('rowNumber', () => {
  it.each([
    [0, 3, 1, '001'],
    [1, 3, 1, '002'],
    [4, 3, 1, '005'],
    [0, 2, 10, '10'],
    [999, 3, 1, '1000'],
  ])('position %i, width %i, start %i gives %s', (position, prefixWidth, prefixStart, expected) => {
    expect(rowNumber(position, { prefixWidth, prefixStart })).toBe(expected);
  });
});

describe('fieldCell', () => {
  const ruled = { metadata: { sheet_number: 'a101' }, effective: { sheet_number: 'A101' } };
  it.each<[string, Fields, boolean, boolean, Partial<ReturnType<typeof fieldCell>>]>([
    ['an empty value is a dash', { metadata: {} }, true, false, { value: '', tooltip: null }],
    ['a plain value', { metadata: { sheet_number: 'A1' } }, true, true, { value: 'A1', underlined: false, tooltip: null }],
    ['a ruled value, rail closed', ruled, true, false, { value: 'A101', underlined: false, tooltip: 'Data rule applied — original: a101' }],
    ['a ruled value, rail open', ruled, true, true, { underlined: true }],
    [
      'an auto value the rules changed',
      { ...ruled, auto_fields: ['sheet_number'] },
      true,
      false,
      { auto: true, tooltip: 'Auto-extracted — review. Data rule applied — original: a101' },
    ],
    ['an auto value', { metadata: { sheet_number: 'A1' }, auto_fields: ['sheet_number'] }, true, false, { auto: true, tooltip: 'Auto-extracted — review' }],
    [
      'a pinned value',
      { metadata: { sheet_number: 'a1' }, pinned_fields: ['sheet_number'] },
      true,
      false,
      { pinned: true, tooltip: 'Pinned — Data Rules skip this value' },
    ],
    ['no pins with the rules off', { metadata: { sheet_number: 'a1' }, pinned_fields: ['sheet_number'] }, false, false, { pinned: false, tooltip: null }],
  ])('%s', (_, fields, rulesEnabled, railOpen, expected) => {
    expect(fieldCell(entry(fields), 'sheet_number', rulesEnabled, railOpen)).toMatchObject(expected);
  });
});

describe('statusView', () => {
  const done = { metadata: { sheet_number: 'A1' } };
  it.each<[string, Fields, string, string]>([
    ['uploading', { status: 'uploading', upload_progress: 0.4 }, 'Uploading', 'info'],
    ['processing without a stage', { status: 'processing' }, 'Processing', 'info'],
    ['inspecting', { status: 'processing', processing_stage: 'inspecting' }, 'Inspecting', 'info'],
    ['verifying', { status: 'processing', processing_stage: 'verifying' }, 'Verifying', 'review'],
    ['an unknown stage', { status: 'processing', processing_stage: 'ocr' }, 'Processing', 'info'],
    ['completed without a method yet', { status: 'completed', extraction_method: null }, 'Processing', 'info'],
    ['completed, still verifying', { ...done, status: 'completed', processing_stage: 'verifying' }, 'Verifying', 'review'],
    ['completed with auto fields', { ...done, status: 'completed', auto_fields: ['sheet_number'] }, 'Review', 'review'],
    ['completed with both fields blank', { status: 'completed', metadata: { sheet_number: ' ' } }, 'Review', 'review'],
    ['accepted', { ...done, status: 'completed' }, 'Accepted', 'ready'],
    ['accepted automatically', { ...done, status: 'completed', auto_accepted: true }, 'Done', 'ready'],
    ['out of credits', { status: 'failed', error: 'Upload failed: Out of Credits' }, 'No credits', 'pending'],
    ['failed', { status: 'failed', error: 'boom' }, 'Failed', 'failed'],
    ['pending', { status: 'pending' }, 'Pending', 'pending'],
  ])('%s', (_, fields, label, pill) => {
    expect(statusView(entry(fields))).toMatchObject({ label, pill });
  });

  it('gives upload progress, 0 when unknown, and none while processing', () => {
    expect(statusView(entry({ status: 'uploading', upload_progress: null }))).toMatchObject({ kind: 'progress', progress: 0 });
    expect(statusView(entry({ status: 'processing' }))).toMatchObject({ kind: 'progress', progress: null });
  });

  it.each<[Fields, string, boolean]>([
    [{ status: 'failed', error: 'boom' }, 'boom', true],
    [{ status: 'failed' }, 'Upload or processing failed', true],
    [{ status: 'failed', error: 'out of credits' }, 'Not processed — your account is out of credits.', false],
  ])('a failure %j has the tooltip %s, retry %s', (fields, tooltip, retry) => {
    expect(statusView(entry(fields))).toMatchObject({ tooltip, retry });
  });
});

describe('syncMarker', () => {
  const naming = { filenameTemplate: '{prefix} {sheet_number}', prefixWidth: 3, prefixStart: 1 };
  const ready: Fields = { status: 'completed', metadata: { sheet_number: 'A1' }, local_path: '/d/001 A1.pdf' };
  const none: SyncFlags = { workflowRename: false, workflowExport: false, syncBusy: false };
  const rename: SyncFlags = { ...none, workflowRename: true };
  const both: SyncFlags = { ...none, workflowRename: true, workflowExport: true };
  it.each<[string, Fields, SyncFlags, ReturnType<typeof syncMarker>]>([
    ['a file not ready to rename', { ...ready, auto_fields: ['sheet_number'] }, both, 'none'],
    ['a file without a source path', { ...ready, local_path: null }, both, 'none'],
    ['no workflow used yet', { ...ready, local_path: '/d/scan.pdf' }, none, 'up-to-date'],
    ['renamed already', ready, rename, 'up-to-date'],
    ['a numbered variant on disk', { ...ready, local_path: '/d/001 A1 (2).pdf' }, rename, 'up-to-date'],
    ['another name on disk', { ...ready, local_path: '/d/scan.pdf' }, rename, { rename: true, export: false }],
    ['never exported', ready, both, { rename: false, export: true }],
    ['exported upright', { ...ready, exported_path: '/o/001 A1.pdf', rotation: 0 }, both, 'up-to-date'],
    ['exported before a rotation', { ...ready, exported_path: '/o/001 A1.pdf', rotation: 90 }, both, { rename: false, export: true }],
    ['something pending while syncing', { ...ready, local_path: '/d/scan.pdf' }, { ...both, syncBusy: true }, 'syncing'],
  ])('%s', (_, fields, flags, expected) => {
    expect(syncMarker(entry(fields), renderedName(entry(fields), 0, naming), flags)).toEqual(expected);
  });
});
