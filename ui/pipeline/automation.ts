// Names and copies on disk kept in step with the session: a change that output names or
// copies depend on restarts a debounced run, 800 ms for the rename, 1000 ms for the export.
// The manual commands run the same actions at once.
import { isInShell } from '../foundation/environment';
import { effectiveMetadata, renderFilename } from '../naming';
import { defaultExportFileOps, exportToFolder, type ExportResult } from '../output/exportToFolder';
import { pathBaseName } from '../output/pathBaseName';
import { RENAME_NOT_IN_BROWSER, renameSourceFiles, shellRenameOps, type RenameResult } from '../output/renameSourceFiles';
import { getAppState } from '../store/appState';
import { trackEvent } from '../service/usageEvents';
import { isReadyToRename, updateSessionFile } from '../store/sessionFiles';
import { activeRules, patchEntries } from './effectiveFields';
import type { EntryPatch, FileEntry, FileStoreActions, FileStoreState, StoreContext } from './fileStoreState';
import {
  copyJournal,
  parsePendingCopies,
  parsePendingRenames,
  PENDING_COPIES_KEY,
  PENDING_RENAMES_KEY,
  renameJournal,
} from './diskJournal';
import { failureText } from './upload';
import { failureSummary } from '../output/failureSummary';

export const RENAME_DEBOUNCE_MS = 800;
export const EXPORT_DEBOUNCE_MS = 1000;

export type AutoFailureHandler = (count: number, firstMessage: string) => void;

let renameFailureHandler: AutoFailureHandler | null = null;
let exportFailureHandler: AutoFailureHandler | null = null;

export function setAutoRenameFailureHandler(handler: AutoFailureHandler | null): void {
  renameFailureHandler = handler;
}

export function setAutoExportFailureHandler(handler: AutoFailureHandler | null): void {
  exportFailureHandler = handler;
}

const startingName = (f: FileEntry) => f.original_filename || f.filename;

/** The file's output name at its place in the whole list, under the current format. */
export function renderedName(state: FileStoreState, file: FileEntry, index: number): string {
  return renderFilename(
    state.filenameTemplate,
    index,
    state.prefixWidth,
    state.prefixStart,
    effectiveMetadata(file),
    startingName(file),
  );
}

/**
 * One automatic run behind a restartable timer. A timer that fires while a run of its kind is
 * busy is noted as missed and taken up when that run ends, instead of waiting for some
 * unrelated change.
 */
function debouncedRun(delayMs: number, isOn: () => boolean, run: () => Promise<void>) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let wasMissed = false;
  const clear = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const restart = () => {
    if (!isOn() || !isInShell()) return;
    clear();
    timer = setTimeout(() => {
      timer = null;
      void run();
    }, delayMs);
  };
  return {
    restart,
    cancel() {
      clear();
      wasMissed = false;
    },
    missed() {
      wasMissed = true;
    },
    takeUpMissed() {
      if (!wasMissed) return;
      wasMissed = false;
      restart();
    },
  };
}

/** A file's row as stored, to be merged into memory later. */
interface StoredRow {
  id: string;
  patch: EntryPatch;
}

export function automation(
  ctx: StoreContext,
): Pick<FileStoreActions, 'syncAutoRename' | 'syncAutoExport' | 'renameFiles' | 'exportFiles'> & {
  cancelAutoRename(): void;
  cancelAutoExport(): void;
  runAutoRename(): Promise<void>;
  runAutoExport(): Promise<void>;
} {
  const { get, set } = ctx;
  const rename = debouncedRun(RENAME_DEBOUNCE_MS, () => get().autoRename, () => runAutoRename());
  const exporting = debouncedRun(EXPORT_DEBOUNCE_MS, () => get().autoExport, () => runAutoExport());

  function renameEnded(): void {
    set({ isRenaming: false });
    rename.takeUpMissed();
  }

  /** `row`: the last copy's record, stored but not yet in memory. */
  function exportEnded(row: StoredRow | null): void {
    // The last copy's row and the end of the run change the list together, so the table and
    // toolbar are drawn once for both.
    set((state) => ({
      isExporting: false,
      files: row ? patchEntries(state.files, row.id, row.patch, activeRules(state)) : state.files,
    }));
    exporting.takeUpMissed();
  }

  async function runAutoRename(): Promise<void> {
    const state = get();
    if (!state.autoRename || !isInShell()) return;
    if (state.isRenaming) {
      rename.missed();
      return;
    }
    // Files accepted automatically are exported unreviewed, but renamed only by hand.
    const candidates = state.files.filter(
      (f, index) =>
        isReadyToRename(f) && !f.auto_accepted && pathBaseName(f.local_path as string) !== renderedName(state, f, index),
    );
    if (candidates.length === 0) return;
    try {
      const results = await get().renameFiles(candidates.map((f) => f.id));
      const failures = results.filter((r) => r.outcome === 'failed');
      if (failures.length === 0) return;
      console.warn('[auto-rename] failures:', failures);
      for (const failure of failures) ctx.patchInMemory(failure.fileId, { error: failure.error });
      renameFailureHandler?.(failures.length, failureSummary(failures.map((f) => f.error), 'Rename failed'));
    } catch (err) {
      console.error('[auto-rename] sync error:', err);
      renameFailureHandler?.(candidates.length, failureText(err));
    }
  }

  async function runAutoExport(): Promise<void> {
    const state = get();
    if (!state.autoExport || !isInShell() || !state.outputDirectory) return;
    if (state.isExporting) {
      exporting.missed();
      return;
    }
    const ids = state.files.filter((f) => f.auto_fields.length === 0).map((f) => f.id);
    try {
      const results = await exportRun(state, ids, 'auto');
      const failures = results.filter((r) => r.outcome === 'failed');
      if (failures.length > 0) {
        console.warn('[auto-export] failures:', failures);
        const message = failures[0].error || 'Export failed';
        trackEvent('client_error', { where: 'auto_export', count: failures.length, message });
        exportFailureHandler?.(failures.length, failureSummary(failures.map((f) => f.error), 'Export failed'));
      }
    } catch (err) {
      console.error('[auto-export] sync error:', err);
      exportFailureHandler?.(1, failureText(err));
    }
  }

  /** One export over the list as it is now; the busy flag is held for the whole run. */
  async function exportRun(state: FileStoreState, ids: readonly string[], mode: 'auto' | 'manual') {
    set({ isExporting: true });
    let journal: ReturnType<typeof copyJournal> | null = null;
    let lastRow: StoredRow | null = null;
    try {
      // Inside the shell every copy is noted before it is moved or written (see diskJournal).
      if (isInShell()) {
        const earlier = parsePendingCopies(await getAppState(PENDING_COPIES_KEY));
        journal = copyJournal(await defaultExportFileOps(), state.files, earlier);
      }
      const record = async (result: ExportResult, last: boolean) => {
        const stored = await recordExport(result, last);
        if (stored) lastRow = stored;
        journal?.recorded(result.fileId);
      };
      const results = await exportToFolder(
        state.files,
        state.outputDirectory as string,
        state.filenameTemplate,
        state.prefixWidth,
        state.prefixStart,
        record,
        new Set(ids),
        journal?.ops,
      );
      const exported = results.filter((r) => r.outcome === 'exported').length;
      if (exported > 0) trackEvent('files_exported', { count: exported, mode });
      return results;
    } finally {
      await journal?.close().catch((err: unknown) => console.warn('[export] pending copies not stored:', err));
      exportEnded(lastRow);
    }
  }

  /**
   * Stores the copy in its file's row, and in memory at once, except for the last file's:
   * that is handed back to be shown with the run's end.
   */
  async function recordExport(result: ExportResult, last: boolean): Promise<StoredRow | null> {
    const exported_at = new Date().toISOString();
    let patch: EntryPatch;
    if (result.outcome === 'renamed') patch = { exported_path: result.exportedPath, exported_at };
    else if (result.outcome === 'updated' || result.outcome === 'exported') {
      patch = { exported_path: result.exportedPath, exported_at, exported_rotation: result.exportedRotation };
    } else return null;
    if (!last) {
      await get().updateFile(result.fileId, patch);
      return null;
    }
    return ctx.enqueueFile(result.fileId, async () => {
      if (!get().files.some((f) => f.id === result.fileId)) return null;
      await updateSessionFile(result.fileId, patch);
      return { id: result.fileId, patch };
    });
  }

  function renameFiles(ids: readonly string[]): Promise<RenameResult[]> {
    return ctx.enqueueRename(() => renameRun(ids));
  }

  async function renameRun(ids: readonly string[]): Promise<RenameResult[]> {
    // A browser refuses every rename; a refused run must not leave files marked as pending one.
    if (!isInShell()) {
      return get()
        .files.filter((f) => ids.includes(f.id))
        .map((f) => ({ fileId: f.id, filename: f.filename, newPath: null, outcome: 'failed', error: RENAME_NOT_IN_BROWSER }));
    }
    if (!get().workflowRename) void get().setWorkflowRename(true);
    set({ isRenaming: true });
    let journal: ReturnType<typeof renameJournal> | null = null;
    try {
      // Inside the shell every move is noted before it is made (see diskJournal).
      if (isInShell()) {
        journal = renameJournal(await shellRenameOps(), parsePendingRenames(await getAppState(PENDING_RENAMES_KEY)));
      }
      const state = get();
      const wanted = new Set(ids);
      const selected = state.files.filter((f) => wanted.has(f.id));
      const startedAt = new Date().toISOString();
      const nameBefore = new Map(selected.map((f) => [f.id, f.local_path ? pathBaseName(f.local_path) : f.filename]));

      const record = async (result: RenameResult) => {
        if (result.outcome === 'failed') return;
        const patch: Parameters<FileStoreActions['updateFile']>[1] = {
          local_path: result.newPath,
          filename: result.filename,
          renamed_at: startedAt,
        };
        // The first name is recorded once, so the look and the write go together.
        await ctx.enqueueFile(result.fileId, async () => {
          const current = get().files.find((f) => f.id === result.fileId);
          if (result.outcome === 'renamed' && current && !current.original_filename) {
            patch.original_filename = nameBefore.get(result.fileId) ?? null;
          }
          await ctx.writeFile(result.fileId, patch);
        });
        if (result.newPath) journal?.recorded(result.newPath);
      };
      const results = await renameSourceFiles(
        selected,
        state.files,
        state.filenameTemplate,
        state.prefixWidth,
        state.prefixStart,
        record,
        journal?.ops,
      );
      const renamed = results.filter((r) => r.outcome === 'renamed').length;
      if (renamed > 0) trackEvent('files_renamed', { count: renamed });
      return results;
    } finally {
      await journal?.close().catch((err: unknown) => console.warn('[rename] pending moves not stored:', err));
      renameEnded();
    }
  }

  async function exportFiles(ids: readonly string[]): Promise<ExportResult[]> {
    const state = get();
    if (!isInShell() || !state.outputDirectory || state.isExporting) return [];
    if (!state.workflowExport) void get().setWorkflowExport(true);
    return exportRun(state, ids, 'manual');
  }

  return {
    syncAutoRename: rename.restart,
    syncAutoExport: exporting.restart,
    cancelAutoRename: rename.cancel,
    cancelAutoExport: exporting.cancel,
    runAutoRename,
    runAutoExport,
    renameFiles,
    exportFiles,
  };
}
