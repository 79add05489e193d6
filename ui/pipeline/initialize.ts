// Start-up: load the settings and the stored list in one batch, then put right what a quit
// in the middle of an upload left behind.
import { isInShell } from '../foundation/environment';
import { loadBinding } from '../foundation/loadBinding';
import { getAppState } from '../store/appState';
import { openSessionDatabase } from '../store/sessionDatabase';
import { listSessionFiles } from '../store/sessionFiles';
import { withEffective } from './effectiveFields';
import type { FileEntry, StoreContext } from './fileStoreState';
import {
  parsePendingCopies,
  parsePendingRenames,
  PENDING_COPIES_KEY,
  PENDING_RENAMES_KEY,
  recoverPendingCopies,
  recoverPendingRenames,
} from './diskJournal';
import { loadSettings, SETTING_KEYS, type StoredSettings } from './settings';

export const INTERRUPTED_UPLOAD = 'Upload was interrupted';

export async function initialize(ctx: StoreContext): Promise<void> {
  if (ctx.get().isInitialized) return;
  // A second call while loading shares the first instead of loading again.
  if (ctx.initializing) return ctx.initializing;
  const running = load(ctx);
  ctx.initializing = running;
  try {
    await running;
  } finally {
    ctx.initializing = null;
  }
}

async function load(ctx: StoreContext): Promise<void> {
  await openSessionDatabase();
  const [storedRows, pendingRenames, pendingCopies, ...values] = await Promise.all([
    listSessionFiles(),
    getAppState(PENDING_RENAMES_KEY),
    getAppState(PENDING_COPIES_KEY),
    ...SETTING_KEYS.map((key) => getAppState(key)),
  ]);
  const stored = Object.fromEntries(SETTING_KEYS.map((key, i) => [key, values[i]])) as StoredSettings;
  // A file renamed or a copy written just before the last quit, its row not yet written, is
  // found again.
  let rows = storedRows;
  if ((pendingRenames !== null || pendingCopies !== null) && isInShell()) {
    try {
      const fs = await loadBinding('fs');
      if (pendingRenames !== null) rows = await recoverPendingRenames(rows, parsePendingRenames(pendingRenames), fs.exists);
      if (pendingCopies !== null) rows = await recoverPendingCopies(rows, parsePendingCopies(pendingCopies), fs.exists);
    } catch (err) {
      // The list as stored still loads; what is left noted is tried at the next start.
      console.warn('[pipeline] interrupted changes on disk not recovered:', err);
    }
  }
  const settings = loadSettings(stored);
  const files = rows.map((row) => withEffective(row, settings.dataRules));
  ctx.set({ ...settings, draftRules: null, files, isInitialized: true });

  // Taken now, before anything added after start-up can join the list.
  void recoverInterruptedUploads(ctx, files);
  ctx.get().syncAutoExport();
}

/**
 * A file caught uploading by the quit either failed (the service never granted it) or is the
 * service's to finish (it has a document). A file never uploaded is failed as well, so it is
 * offered a retry rather than staying pending for good.
 */
export async function recoverInterruptedUploads(ctx: StoreContext, files: readonly FileEntry[]): Promise<void> {
  try {
    for (const file of files) {
      const neverGranted = (file.status === 'uploading' && !file.document_id) || file.status === 'pending';
      if (neverGranted) {
        await ctx.get().updateFile(file.id, { status: 'failed' });
        ctx.patchInMemory(file.id, { error: INTERRUPTED_UPLOAD });
      } else if (file.status === 'uploading') {
        await ctx.get().updateFile(file.id, { status: 'processing' });
      }
    }
  } catch (err) {
    // Later files keep their stored status; polling waits for the next confirmed upload.
    console.warn('[upload] recovery stopped:', err);
    return;
  }
  ctx.schedulePolling();
}
