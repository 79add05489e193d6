import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_DATA_RULES, DEFAULT_FILENAME_TEMPLATE, serializeDataRules, type DataRules } from '../naming';
import { loadSettings, SETTING_KEYS, type StoredSettings } from './settings';
import { openTestSession, type TestSession } from './testSession';

vi.mock('../store/hostDatabase', () => ({ openHostDatabase: async () => globalThis.__pipelineDatabase }));
vi.mock('../store/browserDatabase', () => ({ openBrowserDatabase: async () => globalThis.__pipelineDatabase }));

const UPPER: DataRules = {
  enabled: true,
  sheetNumber: { case: 'upper', separator: 'as-is' },
  sheetTitle: { case: 'upper' },
  replacements: [],
};

const nothingStored = () => Object.fromEntries(SETTING_KEYS.map((k) => [k, null])) as StoredSettings;

describe('loadSettings', () => {
  it.each<[string, Partial<StoredSettings>, Record<string, unknown>]>([
    ['pin absent is on', {}, { pinLowerRight: true }],
    ['pin "1" is on', { pin_lower_right: '1' }, { pinLowerRight: true }],
    ['pin empty is off', { pin_lower_right: '' }, { pinLowerRight: false }],
    ['pin "0" is off', { pin_lower_right: '0' }, { pinLowerRight: false }],
    ['auto_rename on turns workflow on', { auto_rename: '1', workflow_rename: '' }, { autoRename: true, workflowRename: true }],
    ['any text is on, "0" too', { auto_rename: '0', auto_accept: 'no' }, { autoRename: true, autoAccept: true }],
    ['auto_export on turns workflow on', { auto_export: '1' }, { autoExport: true, workflowExport: true }],
    ['workflow alone', { workflow_export: '1' }, { autoExport: false, workflowExport: true }],
    ['width 0', { prefix_width: '0' }, { prefixWidth: 3 }],
    ['width word', { prefix_width: 'wide' }, { prefixWidth: 3 }],
    ['width leading digits', { prefix_width: '4px' }, { prefixWidth: 4 }],
    ['start 0', { prefix_start: '0' }, { prefixStart: 1 }],
    ['start negative', { prefix_start: '-5' }, { prefixStart: 1 }],
    ['start word', { prefix_start: 'ten' }, { prefixStart: 1 }],
    ['start 12', { prefix_start: '12' }, { prefixStart: 12 }],
    ['empty template', { filename_template: '' }, { filenameTemplate: DEFAULT_FILENAME_TEMPLATE }],
    ['rules not JSON', { data_rules: '{nope' }, { dataRules: DEFAULT_DATA_RULES }],
    ['rules stored', { data_rules: serializeDataRules(UPPER) }, { dataRules: UPPER }],
    ['cleared folder', { output_directory: '' }, { outputDirectory: '' }],
  ])('%s', (_name, stored, expected) => {
    expect(loadSettings({ ...nothingStored(), ...stored })).toMatchObject(expected);
  });
});

describe('the file store at start-up', () => {
  let s: TestSession;
  beforeEach(async () => {
    vi.useFakeTimers();
    s = await openTestSession();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('starts from defaults on an empty database', async () => {
    await s.state().initialize();
    const state = s.state();
    expect(state).toMatchObject({
      files: [],
      outputDirectory: null,
      prefixWidth: 3,
      prefixStart: 1,
      filenameTemplate: DEFAULT_FILENAME_TEMPLATE,
      autoRename: false,
      autoExport: false,
      autoAccept: false,
      workflowRename: false,
      workflowExport: false,
      pinLowerRight: true,
      dataRules: DEFAULT_DATA_RULES,
      draftRules: null,
      isInitialized: true,
    });
  });

  it('loads the stored list in order with its effective fields under the stored rules', async () => {
    await s.seed(
      [
        { id: 'b', sort_order: 1, metadata: { sheet_number: 'a-2' } },
        { id: 'a', sort_order: 0, metadata: { sheet_number: 'a-1' }, pinned_fields: ['sheet_number'] },
      ],
      { data_rules: serializeDataRules(UPPER) },
    );
    await s.state().initialize();
    expect(s.state().files.map((f) => [f.id, f.effective.sheet_number])).toEqual([
      ['a', 'a-1'],
      ['b', 'A-2'],
    ]);
  });

  it('puts right the uploads a quit interrupted, and polls what the service has', async () => {
    await s.seed([
      { id: 'granted-not', status: 'uploading', document_id: null },
      { id: 'granted', status: 'uploading', document_id: 'd-granted' },
      { id: 'never-sent', status: 'pending', document_id: null },
      { id: 'working', status: 'processing', document_id: 'd-working' },
      { id: 'done', status: 'completed', document_id: 'd-done', extraction_method: 'ocr' },
      { id: 'broken', status: 'failed', document_id: null },
    ]);
    await s.state().initialize();
    await vi.advanceTimersByTimeAsync(0);

    const outcome = (id: string) => [s.row(id)?.status, s.file(id)?.status, s.file(id)?.error];
    expect(outcome('granted-not')).toEqual(['failed', 'failed', 'Upload was interrupted']);
    expect(outcome('never-sent')).toEqual(['failed', 'failed', 'Upload was interrupted']);
    expect(outcome('granted')).toEqual(['processing', 'processing', undefined]);
    expect(outcome('working')).toEqual(['processing', 'processing', undefined]);
    expect(outcome('done')).toEqual(['completed', 'completed', undefined]);
    expect(outcome('broken')).toEqual(['failed', 'failed', undefined]);

    await vi.advanceTimersByTimeAsync(1500);
    expect(s.service.getDocumentStatuses).toHaveBeenCalledTimes(1);
    expect(s.service.getDocumentStatuses.mock.calls[0][0].sort()).toEqual(['d-granted', 'd-working']);
  });

  it('keeps files added while start-up is still loading', async () => {
    await s.seed([{ id: 'old' }]);
    const started = s.state().initialize();
    const added = s.state().addFileEntries([{ name: 'new.pdf', localPath: '/plans/new.pdf' }]);
    await Promise.all([started, added]);
    expect(s.state().files.map((f) => f.filename)).toEqual(['old.pdf', 'new.pdf']);
    expect((await added)[0].status).toBe('pending');
  });

  it('rejects and stays uninitialised when the database cannot be read', async () => {
    globalThis.__pipelineDatabase = {
      execute: async () => Promise.reject(new Error('disk I/O error')),
      select: async () => Promise.reject(new Error('disk I/O error')),
    };
    await expect(s.state().initialize()).rejects.toThrow('disk I/O error');
    expect(s.state().isInitialized).toBe(false);
  });
});

describe('settings setters', () => {
  let s: TestSession;
  const stored = (key: string) => s.db.rows(`SELECT value FROM app_state WHERE key = '${key}'`)[0]?.value;

  beforeEach(async () => {
    s = await openTestSession();
    await s.state().initialize();
  });

  it.each([
    [0, 1],
    [2.5, 1],
    [-3, 1],
    [7, 7],
  ])('setPrefixStart(%s) keeps %s', async (given, kept) => {
    await s.state().setPrefixStart(given);
    expect([s.state().prefixStart, stored('prefix_start')]).toEqual([kept, String(kept)]);
  });

  it('a cleared output folder stays null in memory and loads as the empty text', async () => {
    await s.state().setOutputDirectory('/out');
    await s.state().setOutputDirectory(null);
    expect([s.state().outputDirectory, stored('output_directory')]).toEqual([null, '']);
    const next = await s.restart();
    await next.state().initialize();
    expect(next.state().outputDirectory).toBe('');
  });

  it('a failed folder write leaves memory as it was', async () => {
    await s.state().setOutputDirectory('/out');
    s.db.exec('DROP TABLE app_state');
    await expect(s.state().setOutputDirectory('/elsewhere')).rejects.toThrow();
    expect(s.state().outputDirectory).toBe('/out');
  });

  it('turning automatic renaming on turns the workflow on; off leaves the workflow', async () => {
    await s.state().setAutoRename(true);
    await vi.waitFor(() => expect([stored('auto_rename'), stored('workflow_rename')]).toEqual(['1', '1']));
    await s.state().setAutoRename(false);
    await vi.waitFor(() => expect(stored('auto_rename')).toBe(''));
    expect([s.state().autoRename, s.state().workflowRename, stored('workflow_rename')]).toEqual([false, true, '1']);
  });
});

describe('draft rules', () => {
  let s: TestSession;
  beforeEach(async () => {
    s = await openTestSession();
    await s.seed([{ id: 'a', metadata: { sheet_number: 'a-1', sheet_title: 'plan' } }]);
    await s.state().initialize();
  });

  it('a draft changes every effective value until it is reverted', () => {
    const before = s.state().files;
    s.state().setDraftRules(UPPER);
    expect(s.state().draftRules).toEqual(UPPER);
    expect(s.file('a')?.effective).toEqual({ sheet_number: 'A-1', sheet_title: 'PLAN' });
    s.state().revertDraftRules();
    expect(s.state().draftRules).toBeNull();
    expect(s.file('a')?.effective).toEqual(before[0].effective);
  });

  it('a draft equal to the saved rules is no draft, but the values are still recomputed', () => {
    const before = s.state().files;
    s.state().setDraftRules({ ...DEFAULT_DATA_RULES });
    expect(s.state().draftRules).toBeNull();
    expect(s.state().files).not.toBe(before);
  });

  it('applying stores the draft; applying or reverting without one does nothing', async () => {
    const before = s.state();
    s.state().applyDraftRules();
    s.state().revertDraftRules();
    expect(s.state()).toBe(before);

    s.state().setDraftRules(UPPER);
    s.state().applyDraftRules();
    expect([s.state().dataRules, s.state().draftRules, s.file('a')?.effective.sheet_title]).toEqual([UPPER, null, 'PLAN']);
    await vi.waitFor(() =>
      expect(s.db.rows("SELECT value FROM app_state WHERE key = 'data_rules'")[0]?.value).toBe(serializeDataRules(UPPER)),
    );
  });
});
