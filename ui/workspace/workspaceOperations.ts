// Every operation of the workspace: selection changes, the command flows with their toasts
// and the review loop. The stores and the host are passed in, so the flows run the same in
// the view and in tests. Flows read the stores at the step they need them, never a render's
// copy, so changes made meanwhile by polling or automation are seen.
import { errorText } from '../foundation/bridge';
import { creditsExhausted, type Credits } from '../foundation/creditsStore';
import { decodedBaseName } from '../foundation/hostBridge';
import type { FileEntry, FileStoreState } from '../pipeline';
import type { CapturePanelHandle } from '../preview/capturePanelHandle';
import type { PreviewPaneHandle } from '../preview/previewTypes';
import type { OcrLine } from '../service/wireRecords';
import { canRename, viewedIndex } from './derivedValues';
import * as toasts from './flowToasts';
import * as sel from './selection';
import { grownHeight, railOpenHeight } from './splitLayout';
import { runWorkers, UPLOAD_WORKERS } from './uploadWorkers';
import type { RowMenu, WorkspaceStore } from './workspaceState';

export interface HostOps {
  chooseFilesToAdd(): Promise<string[]>;
  pickOutputFolder(): Promise<string | null>;
  openWithSystem(target: string): Promise<void>;
  revealInFileManager(path: string): Promise<void>;
  openPathExternal(path: string): Promise<void>;
  canRevealPath(path?: string | null): boolean;
  writeClipboard(text: string): Promise<void>;
  portalLink(): Promise<string | null>;
  isInShell(): boolean;
}

export interface UpdaterView {
  updateReady: string | null;
  checkState: string;
}

export interface WorkspaceDeps {
  files: { getState(): FileStoreState };
  credits: { getState(): Credits };
  view: WorkspaceStore;
  notify(toast: toasts.ToastMessage): void;
  preview(): PreviewPaneHandle | null;
  capture(): CapturePanelHandle | null;
  host: HostOps;
  updater: { getState(): UpdaterView; checkForUpdates(): Promise<void> };
  markReleasesSeen(): Promise<void>;
  later(ms: number, run: () => void): void;
  nextFrame(run: () => void): void;
  /** Puts the keyboard focus on a file's row, if it is still in the table. */
  focusRow(id: string): void;
}

/** Delay between moving to another file and arming the sheet number again. */
export const REARM_DELAY_MS = 60;
export { RAIL_TOP_HEIGHT } from './splitLayout';

const needsReview = (f: FileEntry) => f.status === 'completed' && f.auto_fields.length > 0;

export type WorkspaceOperations = ReturnType<typeof createWorkspaceOperations>;

export function createWorkspaceOperations(deps: WorkspaceDeps) {
  const { view, notify, host } = deps;
  const store = () => deps.files.getState();
  const ids = () => store().files.map((f) => f.id);
  const selection = () => view.getState().selection;
  const select = (next: sel.Selection) => {
    if (next !== selection()) view.setState({ selection: next });
  };
  const viewed = (): FileEntry | null => {
    const id = selection().selectedFileId;
    return id === null ? null : (store().files.find((f) => f.id === id) ?? null);
  };
  const accepting = new Set<string>();
  let menusOpened = 0;
  // The file a re-arm is waiting to arm: a second move before it runs keeps capture on and
  // takes it along, so only the file the user stays on is armed.
  let rearmFor: string | null = null;
  const captureWanted = () => view.getState().captureArmed || rearmFor !== null;
  const rearmIfArmed = (armed: boolean) => {
    const target = selection().selectedFileId;
    if (!armed || target === null) return;
    rearmFor = target;
    deps.later(REARM_DELAY_MS, () => {
      if (rearmFor !== target) return;
      rearmFor = null;
      if (selection().selectedFileId === target) deps.capture()?.armField('sheet_number', target);
    });
  };

  const ops = {
    viewFile(id: string) {
      select(sel.viewFile(selection(), id));
    },
    toggleChecked(id: string, position: number, shift: boolean) {
      select(sel.toggleChecked(selection(), ids(), id, position, shift));
    },
    toggleAllChecked(visible: readonly string[]) {
      select(sel.toggleAllChecked(selection(), visible));
    },
    clearChecks() {
      select(sel.clearChecks(selection()));
    },
    closeViewedFile() {
      select({ ...selection(), selectedFileId: null });
    },

    async removeTargets() {
      const targets = sel.targetIds(selection(), ids());
      if (targets.length === 0) return;
      await store().removeFiles(targets);
      select(sel.clearAll());
    },
    async removeFromList(removed: readonly string[]) {
      if (removed.length === 0) return;
      await store().removeFiles(removed);
      select(sel.withoutFiles(selection(), removed));
    },
    rowMenuTargets(file: FileEntry): string[] {
      return sel.rowMenuTargetIds(selection(), ids(), file.id);
    },
    /** The menu's files are fixed as it opens: its entries act on them, whatever is viewed later. */
    openRowMenu(file: FileEntry, x: number, y: number) {
      if (!selection().checkedIds.has(file.id)) ops.viewFile(file.id);
      menusOpened++;
      view.setState({ rowMenu: { x, y, file, targets: ops.rowMenuTargets(file) } });
    },
    /** Closes `menu` when it is the one open; a close from a menu already replaced does nothing. */
    closeRowMenu(menu: RowMenu | null = view.getState().rowMenu) {
      if (!menu || view.getState().rowMenu !== menu) return;
      view.setState({ rowMenu: null });
      const opened = menusOpened;
      // A menu opened meanwhile (a second right-click) keeps the focus it took.
      deps.nextFrame(() => {
        if (menusOpened === opened) deps.focusRow(menu.file.id);
      });
    },

    /** Adds the files unless credits are used up, then uploads them six at a time. */
    async addFilesFromPaths(paths: readonly string[]) {
      if (creditsExhausted(deps.credits.getState())) {
        notify(toasts.outOfCredits());
        return;
      }
      const added = await store().addFileEntries(paths.map((path) => ({ name: decodedBaseName(path), localPath: path })));
      const queue = added.map((f) => ({ id: f.id, path: f.local_path ?? '', name: f.filename }));
      await runWorkers(queue, UPLOAD_WORKERS, async ({ id, path, name }) => {
        // Taken off the list while it waited: nothing of it goes to the service.
        if (!store().files.some((f) => f.id === id)) return;
        try {
          await store().startUpload(id, path, name);
        } catch (err) {
          // The store marks the file failed; the other uploads go on.
          console.error('Upload error for', id, err);
        }
      });
    },
    async addFilesFromDialog() {
      try {
        const paths = await host.chooseFilesToAdd();
        if (paths.length > 0) await ops.addFilesFromPaths(paths);
      } catch (err) {
        console.error('File dialog error:', err);
      }
    },
    /** A drop: adding failures end the flow quietly, as the overlay has already closed. */
    addDroppedFiles(paths: readonly string[]) {
      if (paths.length === 0) return;
      ops.addFilesFromPaths(paths).catch((err) => console.error('[add]', err));
    },

    async retryFile(id: string) {
      const file = store().files.find((f) => f.id === id);
      if (!file || !file.local_path) {
        notify(toasts.cannotRetry());
        return;
      }
      try {
        await store().retryUpload(id, file.local_path, file.filename);
      } catch (err) {
        notify(toasts.retryFailed(err));
      }
    },

    /** Several files retried from one menu go through six workers, like an add. */
    async retryFiles(retried: readonly string[]) {
      await runWorkers(retried, UPLOAD_WORKERS, (id) => ops.retryFile(id));
    },

    async renameTargets(mode: 'selection' | 'all') {
      await ops.renameFiles(mode === 'all' ? ids() : sel.targetIds(selection(), ids()));
    },
    /** Renames those of the files a rename may touch, in list order, with the outcome's toast. */
    async renameFiles(wanted: readonly string[]) {
      const named = new Set(wanted);
      const targets = store()
        .files.filter((f) => named.has(f.id) && canRename(f))
        .map((f) => f.id);
      if (targets.length === 0) return;
      try {
        notify(toasts.renameFinished(await store().renameFiles(targets)));
      } catch (err) {
        console.error('Rename error:', err);
        notify(toasts.renameFailed(err));
      }
    },

    async exportTargets() {
      await ops.exportFiles(() => sel.targetIds(selection(), ids()));
    },
    /** `targets` is read once a folder is known, as the dialog may take a while. */
    async exportFiles(targets: () => readonly string[]) {
      // A plain browser cannot write copies anywhere: say so rather than "up to date".
      if (!host.isInShell()) {
        notify(toasts.exportNotInBrowser());
        return;
      }
      try {
        let folder = store().outputDirectory;
        if (!folder) {
          folder = await host.pickOutputFolder();
          if (!folder) return;
          await store().setOutputDirectory(folder);
        }
        const chosen = targets();
        if (chosen.length === 0) return;
        const results = await store().exportFiles(chosen);
        const shown = folder;
        notify(toasts.exportFinished(results, shown, () => void host.openWithSystem(shown).catch(() => {})));
      } catch (err) {
        notify(toasts.exportFailed(err));
      }
    },

    async copyToClipboard(text: string, label: string) {
      try {
        await host.writeClipboard(text);
      } catch {
        return; // a refused clipboard is not worth a message
      }
      notify(toasts.copied(label));
    },

    async revealFile(file: FileEntry) {
      const path = host.canRevealPath(file.exported_path) ? file.exported_path! : (file.local_path ?? '');
      try {
        await host.revealInFileManager(path);
      } catch (err) {
        notify(toasts.revealFailed(err));
      }
    },
    async openSourcePdf(file: FileEntry) {
      try {
        await host.openPathExternal(file.local_path ?? '');
      } catch (err) {
        notify(toasts.openFailed(err));
      }
    },
    async openUsagePage() {
      try {
        const url = await host.portalLink();
        if (!url) throw new Error('no usage page address');
        await host.openWithSystem(url);
      } catch {
        notify(toasts.usagePageFailed());
      }
    },

    async checkUpdatesNow() {
      if (deps.updater.getState().updateReady) {
        notify(toasts.updateAlreadyDownloaded());
        return;
      }
      await deps.updater.checkForUpdates();
      const { updateReady, checkState } = deps.updater.getState();
      if (updateReady) notify(toasts.updateDownloaded(updateReady));
      else if (checkState === 'error') notify(toasts.updateCheckFailed());
      else notify(toasts.upToDate());
    },
    openWhatsNew() {
      view.setState({ whatsNewOpen: true });
      deps.markReleasesSeen().catch((err) => console.warn('[whats-new]', errorText(err)));
    },
    showPreviewError(title: string, body: string) {
      notify(toasts.previewError(title, body));
    },
    showAutoRenameFailure(count: number, firstMessage: string) {
      notify(toasts.autoRenameFailed(count, firstMessage));
    },
    showAutoExportFailure(count: number, firstMessage: string) {
      notify(toasts.autoExportFailed(count, firstMessage));
    },

    /** Accepts the viewed file and jumps to the next file that needs review, wrapping round. */
    async acceptAndNext() {
      const file = viewed();
      // A second accept of the file while its first runs would move on twice.
      if (!file || accepting.has(file.id)) return;
      accepting.add(file.id);
      const armed = captureWanted();
      try {
        // What is still being typed is part of what the user accepts.
        await deps.capture()?.flushEdits();
        await store().confirmFile(file.id);
      } finally {
        accepting.delete(file.id);
      }
      const files = store().files;
      const at = files.findIndex((f) => f.id === file.id);
      const next = files.slice(at + 1).find(needsReview) ?? files.find(needsReview);
      if (!next) return;
      ops.viewFile(next.id);
      rearmIfArmed(armed);
    },
    advanceTo(direction: 'next' | 'prev') {
      const files = store().files;
      const target = viewedIndex(files, selection().selectedFileId) + (direction === 'next' ? 1 : -1);
      if (target < 0 || target >= files.length) return;
      const armed = captureWanted();
      // Through viewFile, so a move from checked files leaves no checks behind.
      ops.viewFile(files[target].id);
      deps.nextFrame(() => deps.capture()?.restoreFieldFocus());
      rearmIfArmed(armed);
    },
    moveReview(direction: 'next' | 'prev') {
      const files = store().files;
      const target = viewedIndex(files, selection().selectedFileId) + (direction === 'next' ? 1 : -1);
      if (target < 0 || target >= files.length) return;
      deps.capture()?.prepareAdvance();
      ops.advanceTo(direction);
    },
    async clearAllFields() {
      const file = viewed();
      if (!file) return;
      // An automatic acceptance would otherwise keep counting a file with no fields as done.
      await store().updateFile(file.id, { metadata: {}, auto_fields: [], auto_accepted: false });
    },

    // The capture panel's and the preview's callbacks.
    /** An edit goes to the file it was made in, which need not be the one viewed by now. */
    onFieldChanged(fileId: string, key: string, value: string) {
      return store().setFileMetadataField(fileId, key, value === '' ? null : value);
    },
    onTogglePin(key: string) {
      const file = viewed();
      if (!file) return Promise.resolve();
      return store().toggleFieldPin(file.id, key);
    },
    onArmedChange(key: string | null) {
      view.setState({ captureArmed: key !== null });
    },
    /** A line goes to the panel with the file whose page it was clicked on. */
    onLineClick(line: OcrLine, fileId: string) {
      deps.capture()?.populateFromLine(line, fileId);
    },
    /** A turn is stored for the file it was computed for, which need not be the one viewed by now. */
    onRotationChange(degrees: number, fileId: string) {
      return store().setFileRotation(fileId, degrees);
    },
    openViewerMenu(x: number, y: number) {
      menusOpened++;
      view.setState({ viewerMenu: { x, y } });
    },

    openRulesRail() {
      const { topHeight } = view.getState();
      view.setState({ rememberedHeight: topHeight, topHeight: railOpenHeight(topHeight), rulesRailOpen: true });
    },
    /** The rail's content overflows by `extra` pixels; `limit` is L at this moment. */
    growTopArea(extra: number, limit: number) {
      const { topHeight } = view.getState();
      const grown = grownHeight(topHeight, extra, limit);
      if (grown !== topHeight) view.setState({ topHeight: grown });
    },
    /** A divider drag: its own height from now on, which closing the rail does not undo. */
    setDraggedHeight(topHeight: number) {
      view.setState({ topHeight, rememberedHeight: null });
    },
    closeRulesRail() {
      store().revertDraftRules();
      const { rememberedHeight } = view.getState();
      view.setState({
        rulesRailOpen: false,
        rememberedHeight: null,
        ...(rememberedHeight !== null ? { topHeight: rememberedHeight } : {}),
      });
    },
  };
  return ops;
}
