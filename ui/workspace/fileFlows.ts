// The command flows and their toasts: adding files and their uploads, retry, rename and
// export, copying, the host's openings, the update check and the notices of other parts.
import { errorText } from '../foundation/bridge';
import { creditsExhausted } from '../foundation/creditsStore';
import { decodedBaseName } from '../foundation/hostBridge';
import type { FileEntry } from '../pipeline';
import { canRename } from './derivedValues';
import * as toasts from './flowToasts';
import { runWorkers, UPLOAD_WORKERS } from './uploadWorkers';
import type { WorkspaceContext } from './workspaceContext';

export function fileFlows(ctx: WorkspaceContext) {
  const { deps } = ctx;
  const { notify, host, view } = deps;

  const flows = {
    /** Adds the files unless credits are used up, then uploads them six at a time. */
    async addFilesFromPaths(paths: readonly string[]) {
      if (creditsExhausted(deps.credits.getState())) {
        notify(toasts.outOfCredits());
        return;
      }
      const added = await ctx.store().addFileEntries(paths.map((path) => ({ name: decodedBaseName(path), localPath: path })));
      const queue = added.map((f) => ({ id: f.id, path: f.local_path ?? '', name: f.filename }));
      await runWorkers(queue, UPLOAD_WORKERS, async ({ id, path, name }) => {
        // Taken off the list while it waited: nothing of it goes to the service.
        if (!ctx.store().files.some((f) => f.id === id)) return;
        try {
          await ctx.store().startUpload(id, path, name);
        } catch (err) {
          // The store marks the file failed; the other uploads go on.
          console.error('Upload error for', id, err);
        }
      });
    },
    async addFilesFromDialog() {
      try {
        const paths = await host.chooseFilesToAdd();
        if (paths.length > 0) await flows.addFilesFromPaths(paths);
      } catch (err) {
        console.error('File dialog error:', err);
      }
    },
    /** A drop: adding failures end the flow quietly, as the overlay has already closed. */
    addDroppedFiles(paths: readonly string[]) {
      if (paths.length === 0) return;
      flows.addFilesFromPaths(paths).catch((err) => console.error('[add]', err));
    },

    async retryFile(id: string) {
      const file = ctx.store().files.find((f) => f.id === id);
      if (!file || !file.local_path) {
        notify(toasts.cannotRetry());
        return;
      }
      try {
        await ctx.store().retryUpload(id, file.local_path, file.filename);
      } catch (err) {
        notify(toasts.retryFailed(err));
      }
    },

    /** Several files retried from one menu go through six workers, like an add. */
    async retryFiles(retried: readonly string[]) {
      await runWorkers(retried, UPLOAD_WORKERS, (id) => flows.retryFile(id));
    },

    async renameTargets(mode: 'selection' | 'all') {
      await flows.renameFiles(mode === 'all' ? ctx.ids() : ctx.targets());
    },
    /** Renames those of the files a rename may touch, in list order, with the outcome's toast. */
    async renameFiles(wanted: readonly string[]) {
      const named = new Set(wanted);
      const targets = ctx.store()
        .files.filter((f) => named.has(f.id) && canRename(f))
        .map((f) => f.id);
      if (targets.length === 0) return;
      try {
        notify(toasts.renameFinished(await ctx.store().renameFiles(targets)));
      } catch (err) {
        console.error('Rename error:', err);
        notify(toasts.renameFailed(err));
      }
    },

    async exportTargets() {
      await flows.exportFiles(() => ctx.targets());
    },
    /** `targets` is read once a folder is known, as the dialog may take a while. */
    async exportFiles(targets: () => readonly string[]) {
      // A plain browser cannot write copies anywhere: say so rather than "up to date".
      if (!host.isInShell()) {
        notify(toasts.exportNotInBrowser());
        return;
      }
      try {
        let folder = ctx.store().outputDirectory;
        if (!folder) {
          folder = await host.pickOutputFolder();
          if (!folder) return;
          await ctx.store().setOutputDirectory(folder);
        }
        const chosen = targets();
        if (chosen.length === 0) return;
        const results = await ctx.store().exportFiles(chosen);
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
  };
  return flows;
}
