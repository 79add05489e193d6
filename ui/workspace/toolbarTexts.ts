// The toolbar's and the empty state's texts, worked out from the state they show.
import { plural } from './flowToasts';
import type { ReviewCounts } from './derivedValues';

function commandLabel(verb: string, checked: number, total: number): string {
  if (checked === 0) return `${verb} File`;
  if (checked === total) return `${verb} All`;
  return `${verb} ${checked} File${plural(checked)}`;
}

export const exportLabel = (checked: number, total: number) => commandLabel('Export', checked, total);
export const renameLabel = (checked: number, total: number) => commandLabel('Rename', checked, total);
export const removeLabel = (checked: number) => (checked > 0 ? `Remove (${checked})` : 'Remove');

const hasFolder = (folder: string | null) => folder !== null && folder !== '';

/** Named only while exporting would change something. */
export function exportTooltip(wouldChange: boolean, folder: string | null): string {
  if (!wouldChange) return '';
  return `Export to ${hasFolder(folder) ? folder : 'a folder you choose'}`;
}

export function renameTooltip(checked: number, viewedMissing: boolean): string {
  return checked === 0 && viewedMissing ? 'Original file no longer found — it was moved, renamed, or deleted' : '';
}

export function renameDisabled(isRenaming: boolean, checked: number, viewing: boolean, viewedMissing: boolean): boolean {
  return isRenaming || (checked === 0 && (!viewing || viewedMissing));
}

export function automationLabel(autoRename: boolean, autoExport: boolean): string | null {
  if (autoRename && autoExport) return 'Auto: Rename · Export';
  if (autoRename) return 'Auto: Rename';
  if (autoExport) return 'Auto: Export';
  return null;
}

export const reviewCountsText = ({ done, toReview }: ReviewCounts) => `${done} done · ${toReview} to review`;

export function fileCount(visible: number, total: number): string {
  return visible === total ? `${total} file${plural(total)}` : `${visible} of ${total} files`;
}

/** Any balance at or below nothing reads as out of credits, never as a negative count. */
export function creditsCaption(balance: number): { text: string; out: boolean } {
  if (balance <= 0) return { text: 'Out of credits', out: true };
  return { text: `${balance} credit${plural(balance)} left`, out: false };
}

export const menuButtonName = (unseen: boolean) => (unseen ? 'Menu — new release notes' : 'Menu');

export const installTooltip = (version: string) => `Version ${version} ready — installs and relaunches the app`;

export interface SnapshotFolder {
  value: string;
  link: 'Edit' | 'Set';
}

export function outputFolderRow(folder: string | null): SnapshotFolder {
  return hasFolder(folder) ? { value: folder!, link: 'Edit' } : { value: 'Not set', link: 'Set' };
}
