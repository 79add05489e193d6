// The settings dialog's private copy of the settings, and what Save hands on.
import { renderFilename, type SheetFields } from '../naming';

export type SettingsTab = 'format' | 'output' | 'automation';

export interface SettingsValues {
  filenameTemplate: string;
  prefixWidth: number;
  prefixStart: number;
  outputDirectory: string | null;
  autoRename: boolean;
  autoExport: boolean;
  autoAccept: boolean;
}

export interface SettingsDraft {
  template: string;
  prefixWidth: number;
  /** Digits as typed; see `effectiveStart`. */
  prefixStart: string;
  outputDirectory: string | null;
  autoRename: boolean;
  autoExport: boolean;
  autoAccept: boolean;
}

export const PREFIX_WIDTH_OPTIONS = [2, 3, 4] as const;

/**
 * The largest start number. Start plus a file's position must stay an exact integer, and
 * its decimal text must read back as the same number (longer numbers turn into exponent
 * form when stored).
 */
export const MAX_PREFIX_START = 1e15;

export const SAMPLE_METADATA: SheetFields = Object.freeze({ sheet_number: 'A101', sheet_title: 'FLOOR PLAN' });
export const SAMPLE_ORIGINAL = 'scan01.pdf';

export function draftFromSettings(values: SettingsValues): SettingsDraft {
  return {
    template: values.filenameTemplate,
    prefixWidth: values.prefixWidth,
    prefixStart: String(values.prefixStart),
    outputDirectory: values.outputDirectory,
    autoRename: values.autoRename,
    autoExport: values.autoExport,
    autoAccept: values.autoAccept,
  };
}

/** What an edit of "Start at" keeps: its decimal digits, and no number above the largest start. */
export function startAtText(typed: string): string {
  const digits = typed.replace(/[^0-9]/g, '');
  return Number(digits) > MAX_PREFIX_START ? String(MAX_PREFIX_START) : digits;
}

/** The start number the draft stands for: empty or zero counts as 1. */
export function effectiveStart(text: string): number {
  const n = Number.parseInt(text, 10);
  if (!Number.isFinite(n) || n < 1) return 1;
  return Math.min(n, MAX_PREFIX_START);
}

/** The number of the first file at a width: zero-filled on the left, never cut. */
export function prefixExample(width: number, start: number): string {
  return String(start).padStart(width, '0');
}

export function widthOptionLabel(width: number, start: number): string {
  return `${width} digits  (e.g. ${prefixExample(width, start)})`;
}

export function previewName(draft: SettingsDraft, sampleMetadata: SheetFields | null, sampleOriginal: string | null): string {
  return renderFilename(
    draft.template,
    0,
    draft.prefixWidth,
    effectiveStart(draft.prefixStart),
    sampleMetadata ?? SAMPLE_METADATA,
    sampleOriginal ?? SAMPLE_ORIGINAL,
  );
}

export type SaveStep =
  | { setting: 'outputDirectory'; value: string }
  | { setting: 'template'; value: string }
  | { setting: 'prefixWidth'; value: number }
  | { setting: 'prefixStart'; value: number }
  | { setting: 'autoExport' | 'autoRename' | 'autoAccept'; value: boolean };

/**
 * The changes Save hands on, in the order they must happen: the folder first, so an
 * automatic export switched on in the same Save finds it.
 */
export function saveSteps(draft: SettingsDraft, current: SettingsValues): SaveStep[] {
  const steps: SaveStep[] = [];
  if (draft.outputDirectory && draft.outputDirectory !== current.outputDirectory) {
    steps.push({ setting: 'outputDirectory', value: draft.outputDirectory });
  }
  if (draft.template !== current.filenameTemplate) steps.push({ setting: 'template', value: draft.template });
  if (draft.prefixWidth !== current.prefixWidth) steps.push({ setting: 'prefixWidth', value: draft.prefixWidth });
  const start = effectiveStart(draft.prefixStart);
  if (start !== current.prefixStart) steps.push({ setting: 'prefixStart', value: start });
  if (draft.autoExport !== current.autoExport) steps.push({ setting: 'autoExport', value: draft.autoExport });
  if (draft.autoRename !== current.autoRename) steps.push({ setting: 'autoRename', value: draft.autoRename });
  if (draft.autoAccept !== current.autoAccept) steps.push({ setting: 'autoAccept', value: draft.autoAccept });
  return steps;
}
