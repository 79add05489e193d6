// The file store with 5,000 files: one field edit, one status poll that moves 500 files in
// progress to a new stage, and a reorder that moves 300 rows while a field edit is made.
// Goals: an edit within a frame (16 ms), a poll's state update under 50 ms, the reorder and
// the edit both stored and shown within 100 ms.
// Run: cd ui && npx vitest bench --run bench/pipeline.bench.ts
import { beforeAll, bench, describe, vi } from 'vitest';
import { patchEntries } from '../pipeline/effectiveFields';
import type { FileStoreState, StoreContext } from '../pipeline/fileStoreState';
import { statusAnswer } from '../pipeline/testSession';
import { createTestDatabase, type TestDatabase } from '../store/testDatabase';

const page = vi.hoisted(() => ({ handle: undefined as unknown }));
vi.mock('../store/browserDatabase', () => ({ openBrowserDatabase: async () => page.handle }));

const FILES = 5000;
const IN_PROGRESS = 500;
const MOVED = 300;

let db: TestDatabase;
let store: typeof import('../pipeline/fileStore').useFileStore;
let poll: () => Promise<void>;
let stage = 0;

function seedRows() {
  db.exec('BEGIN');
  for (let i = 0; i < FILES; i++) {
    const busy = i % (FILES / IN_PROGRESS) === 0;
    db.exec(
      `INSERT INTO session_files (id, document_id, local_path, filename, sort_order, status, metadata, auto_fields, pinned_fields, extraction_method) ` +
        `VALUES ('f${i}', 'd${i}', '/plans/scan${i}.pdf', 'scan${i}.pdf', ${i}, '${busy ? 'processing' : 'completed'}', ` +
        `'{"sheet_number":"A-${i}","sheet_title":"floor plan level ${i}"}', '[]', '[]', ${busy ? 'NULL' : "'ocr'"})`,
    );
  }
  db.exec('COMMIT');
}

beforeAll(async () => {
  db = await createTestDatabase();
  page.handle = db.handle;
  const { openSessionDatabase } = await import('../store/sessionDatabase');
  await openSessionDatabase();
  seedRows();

  const { api } = await import('../service/api');
  vi.spyOn(api, 'getDocumentStatuses').mockImplementation(async (ids) =>
    ids.map((documentId) => statusAnswer(documentId, { processingStage: stage % 2 ? 'reading' : 'classifying' })),
  );
  vi.spyOn(api, 'submitMetadata').mockResolvedValue(undefined);

  const { useFileStore } = await import('../pipeline/fileStore');
  store = useFileStore;
  await store.getState().initialize();
  // Rules on, so every edit also runs the data rules; a subscriber per file row, as a table has.
  store.getState().setDraftRules({
    enabled: true,
    sheetNumber: { case: 'upper', separator: 'dash' },
    sheetTitle: { case: 'title' },
    replacements: [],
  });
  store.getState().applyDraftRules();
  for (let i = 0; i < FILES; i++) store.subscribe((s: FileStoreState) => s.files[i]);

  // Only the stage update is measured, which needs no more of the store's context than this.
  const { createPolling } = await import('../pipeline/polling');
  const ctx = { get: store.getState, set: store.setState } as unknown as StoreContext;
  const polling = createPolling(ctx);
  poll = async () => {
    polling.schedulePolling();
    stage++;
    await polling.pollStatuses();
  };
});

let edits = 0;

describe(`${FILES} files in the store`, () => {
  bench('a field edit applied to memory', () => {
    edits++;
    store.setState((s) => ({
      files: patchEntries(s.files, 'f2500', { metadata: { sheet_number: `a ${edits}`, sheet_title: 'plan' } }, s.dataRules),
    }));
  });

  bench('a field edit, written to the database and then to memory', async () => {
    edits++;
    await store.getState().setFileMetadataField('f2500', 'sheet_title', `floor plan ${edits}`);
  });

  bench(`a status poll moving ${IN_PROGRESS} files to a new stage`, async () => {
    await poll();
  });

  bench(`a reorder moving ${MOVED} rows, racing a field edit`, async () => {
    edits++;
    const ids = store.getState().files.map((f) => f.id);
    const moved = [...ids.slice(MOVED), ...ids.slice(0, MOVED)];
    await Promise.all([
      store.getState().reorderFiles(moved),
      store.getState().setFileMetadataField(moved[FILES / 2], 'sheet_title', `floor plan ${edits}`),
    ]);
  });
});
