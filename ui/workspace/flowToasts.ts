// The messages of the workspace's command flows, as plain records the toaster shows. The
// texts are the product's own; mind the apostrophes (some typographic, some plain).
import { errorText } from '../foundation/bridge';
import type { ExportResult } from '../output/exportToFolder';
import type { RenameResult } from '../output/renameSourceFiles';
import { failureSummary } from '../output/failureSummary';

export type ToastIntent = 'success' | 'info' | 'error';

export interface ToastMessage {
  title: string;
  body?: string;
  footer?: { label: string; onClick: () => void };
  intent: ToastIntent;
}

const CONNECTION = 'Check your connection and try again.';
const INSTALL_HINT = 'Use Install update in the toolbar to apply it.';

export const plural = (n: number) => (n === 1 ? '' : 's');

export const usagePageFailed = (): ToastMessage => ({
  title: "Couldn't open your usage page",
  body: CONNECTION,
  intent: 'error',
});

export const updateAlreadyDownloaded = (): ToastMessage => ({
  title: 'Update already downloaded',
  body: INSTALL_HINT,
  intent: 'info',
});

export const updateDownloaded = (version: string): ToastMessage => ({
  title: `Version ${version} downloaded`,
  body: INSTALL_HINT,
  intent: 'success',
});

export const updateCheckFailed = (): ToastMessage => ({
  title: "Couldn't check for updates",
  body: CONNECTION,
  intent: 'error',
});

export const upToDate = (): ToastMessage => ({ title: 'Lunvar is up to date', intent: 'success' });

export const outOfCredits = (): ToastMessage => ({
  title: 'Out of credits',
  body: 'Contact Quillmoor to add more.',
  intent: 'error',
});

export const cannotRetry = (): ToastMessage => ({
  title: 'Can’t retry',
  body: 'Original file is no longer available — re-add it.',
  intent: 'error',
});

export const retryFailed = (err: unknown): ToastMessage => ({ title: 'Retry failed', body: errorText(err), intent: 'error' });

export const autoRenameFailed = (count: number, firstMessage: string): ToastMessage => ({
  title: `Auto-rename: ${count} file${plural(count)} failed`,
  body: firstMessage,
  intent: 'error',
});

export const autoExportFailed = (count: number, firstMessage: string): ToastMessage => ({
  title: `Auto-export: ${count} file${plural(count)} failed`,
  body: firstMessage,
  intent: 'error',
});

export const previewError = (title: string, body: string): ToastMessage => ({ title, body, intent: 'error' });

export function exportFinished(results: readonly ExportResult[], folder: string, openFolder: () => void): ToastMessage {
  const written = results.filter((r) => r.outcome === 'exported' || r.outcome === 'updated' || r.outcome === 'renamed').length;
  const failed = results.filter((r) => r.outcome === 'failed').length;
  const title =
    failed > 0
      ? `Exported ${written}, ${failed} failed`
      : written > 0
        ? `Exported ${written} file${plural(written)}`
        : 'Copies already up to date';
  return { title, body: folder, footer: { label: 'Open Folder', onClick: openFolder }, intent: failed > 0 ? 'error' : 'success' };
}

export const exportNotInBrowser = (): ToastMessage => ({ title: "Export isn't available in the browser", intent: 'info' });

export const exportFailed = (err: unknown): ToastMessage => ({ title: 'Export failed', body: errorText(err), intent: 'error' });

export function renameFinished(results: readonly RenameResult[]): ToastMessage {
  const renamed = results.filter((r) => r.outcome === 'renamed').length;
  const unchanged = results.filter((r) => r.outcome === 'unchanged').length;
  const failures = results.filter((r) => r.outcome === 'failed');
  let title = `${renamed} renamed`;
  if (unchanged > 0) title += `, ${unchanged} unchanged`;
  if (failures.length > 0) title += `, ${failures.length} failed`;
  if (failures.length === 0) return { title, intent: 'success' };
  return { title, body: failureSummary(failures.map((f) => f.error), 'Rename failed'), intent: 'error' };
}

export const renameFailed = (err: unknown): ToastMessage => ({ title: 'Rename failed', body: errorText(err), intent: 'error' });

export const revealFailed = (err: unknown): ToastMessage => ({
  title: 'Couldn’t reveal file',
  body: errorText(err),
  intent: 'error',
});

export const openFailed = (err: unknown): ToastMessage => ({
  title: 'Couldn’t open file',
  body: errorText(err),
  intent: 'error',
});

export const copied = (label: string): ToastMessage => ({ title: `Copied ${label}`, intent: 'success' });
