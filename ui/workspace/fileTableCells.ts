// What each cell of the file table shows, worked out from the file alone: the number, the
// field cells with their auto, pinned and data-rule marks, the status pill and the marker
// that says whether the renamed file and the exported copy are up to date.
import { effectiveMetadata, prefixNumber } from '../naming';
import type { FileEntry } from '../pipeline';
import { isReadyToRename } from '../store/sessionFiles';
import { exportChanges, renameChanges, type Naming } from './derivedValues';

export const rowNumber = (position: number, naming: Pick<Naming, 'prefixWidth' | 'prefixStart'>): string =>
  prefixNumber(position, naming.prefixWidth, naming.prefixStart);

export const PINNED_TIP = 'Pinned — Data Rules skip this value';
const RULE_TIP = 'Data rule applied — original: ';
const AUTO_TIP = 'Auto-extracted — review';

export interface FieldCellView {
  /** The effective value; "" shows a dash. */
  value: string;
  auto: boolean;
  pinned: boolean;
  underlined: boolean;
  tooltip: string | null;
}

export function fieldCell(file: FileEntry, key: string, rulesEnabled: boolean, rulesRailOpen: boolean): FieldCellView {
  const value = String(effectiveMetadata(file)[key] ?? '');
  const stored = String(file.metadata[key] ?? '');
  const pinned = rulesEnabled && file.pinned_fields.includes(key);
  const changed = stored !== '' && value !== '' && stored !== value;
  const underlined = changed && rulesRailOpen;
  const auto = file.auto_fields.includes(key);
  let tooltip: string | null = null;
  if (value === '') tooltip = null;
  else if (auto) tooltip = changed ? `${AUTO_TIP}. ${RULE_TIP}${stored}` : AUTO_TIP;
  else if (pinned) tooltip = PINNED_TIP;
  else if (changed) tooltip = RULE_TIP + stored;
  return { value, auto, pinned, underlined, tooltip };
}

export type PillKind = 'ready' | 'review' | 'failed' | 'pending' | 'info';

export type StatusView =
  | { kind: 'progress'; label: string; pill: PillKind; progress: number | null }
  | { kind: 'pill'; label: string; pill: PillKind; tooltip: string | null; retry: boolean };

const STAGE_LABELS: Record<string, string> = { inspecting: 'Inspecting', processing: 'Processing', verifying: 'Verifying' };

const hasStoredValue = (file: FileEntry) =>
  Object.values(file.metadata).some((v) => typeof v === 'string' && v.trim() !== '');

export function statusView(file: FileEntry): StatusView {
  if (file.status === 'uploading') {
    return { kind: 'progress', label: 'Uploading', pill: 'info', progress: file.upload_progress ?? 0 };
  }
  const stage = file.processing_stage;
  if (
    file.status === 'processing' ||
    (file.status === 'completed' && (file.extraction_method === null || stage === 'processing' || stage === 'verifying'))
  ) {
    const label = (stage && Object.hasOwn(STAGE_LABELS, stage) ? STAGE_LABELS[stage] : null) ?? 'Processing';
    return { kind: 'progress', label, pill: stage === 'verifying' ? 'review' : 'info', progress: null };
  }
  const pill = (label: string, kind: PillKind, tooltip: string | null = null, retry = false): StatusView => ({
    kind: 'pill',
    label,
    pill: kind,
    tooltip,
    retry,
  });
  if (file.status === 'completed') {
    if (file.auto_fields.length > 0 || !hasStoredValue(file)) return pill('Review', 'review');
    return pill(file.auto_accepted ? 'Done' : 'Accepted', 'ready');
  }
  if (file.status === 'failed') {
    if (/out of credits/i.test(file.error ?? '')) {
      return pill('No credits', 'pending', 'Not processed — your account is out of credits.');
    }
    return pill('Failed', 'failed', file.error || 'Upload or processing failed', true);
  }
  return pill('Pending', 'pending');
}

export interface SyncFlags {
  workflowRename: boolean;
  workflowExport: boolean;
  syncBusy: boolean;
}

export type SyncMarker = 'none' | 'syncing' | 'up-to-date' | { rename: boolean; export: boolean };

/** `outputName` is the file's rendered name, as its output-name cell shows it. */
export function syncMarker(file: FileEntry, outputName: string, flags: SyncFlags): SyncMarker {
  if (!isReadyToRename(file)) return 'none';
  const rename = flags.workflowRename && renameChanges(file, outputName);
  const exported = flags.workflowExport && exportChanges(file, outputName);
  if (!rename && !exported) return 'up-to-date';
  return flags.syncBusy ? 'syncing' : { rename, export: exported };
}
