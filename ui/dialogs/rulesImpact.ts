// What the data rules under edit do to the listed files: the rail's footer line, its
// tooltip and its warning.
import { applyDataRules, type DataRules, type SheetFields } from '../naming';
import { EditableFields } from '../store/sessionFiles';

export interface ImpactFile {
  filename: string;
  metadata: SheetFields | null;
  pinned_fields: readonly string[] | null;
}

export interface FieldImpact {
  key: string;
  label: string;
  /** Files whose stored value, trimmed, is not empty. */
  total: number;
  /** Of those, the files whose value after the rules differs from the trimmed stored value. */
  changed: number;
}

export interface RulesImpact {
  fileCount: number;
  /** Fields with at least one value, in field order. */
  fields: FieldImpact[];
  pinnedCount: number;
  /** Per file with a pin: its sheet number, or its file name without one. */
  pinnedNames: string[];
}

function tally(files: readonly ImpactFile[], ruledOf: (file: ImpactFile) => SheetFields): RulesImpact {
  const fields = EditableFields.map(({ key, label }) => ({ key, label, total: 0, changed: 0 }));
  let pinnedCount = 0;
  const pinnedNames: string[] = [];
  for (const file of files) {
    const stored = file.metadata ?? {};
    const pins = file.pinned_fields ?? [];
    if (pins.length > 0) {
      pinnedCount += pins.length;
      pinnedNames.push(stored.sheet_number || file.filename);
    }
    let ruled: SheetFields | null = null;
    for (const field of fields) {
      const value = (stored[field.key] ?? '').trim();
      if (value === '') continue;
      field.total++;
      ruled ??= ruledOf(file);
      if ((ruled[field.key] ?? '') !== value) field.changed++;
    }
  }
  return { fileCount: files.length, fields: fields.filter((f) => f.total > 0), pinnedCount, pinnedNames };
}

/** The impact of the rules on the files' stored fields, each file's pins respected. */
export function computeImpact(files: readonly ImpactFile[], rules: DataRules): RulesImpact {
  return tally(files, (file) => applyDataRules(file.metadata ?? {}, rules, [...(file.pinned_fields ?? [])]));
}

/**
 * The same for the store's entries under the rules in force: their effective fields are
 * those rules applied already, so a keystroke does not rule every file twice.
 */
export function impactOfEntries(files: readonly (ImpactFile & { effective: SheetFields })[]): RulesImpact {
  return tally(files, (file) => (file as ImpactFile & { effective: SheetFields }).effective);
}

export type ImpactLine =
  | { kind: 'no-files'; text: string }
  | { kind: 'off'; text: string }
  | { kind: 'unchanged'; text: string; pinned: number }
  | { kind: 'changes'; changes: FieldImpact[]; pinned: number };

export function impactLine(impact: RulesImpact, enabled: boolean): ImpactLine {
  if (impact.fileCount === 0) return { kind: 'no-files', text: 'Add files to see their effect.' };
  if (!enabled) return { kind: 'off', text: 'Rules off — showing raw values.' };
  const changes = impact.fields.filter((f) => f.changed > 0);
  if (changes.length === 0) return { kind: 'unchanged', text: 'No files affected.', pinned: impact.pinnedCount };
  return { kind: 'changes', changes, pinned: impact.pinnedCount };
}

/** The line's longer description, or null when there is nothing to describe. */
export function impactTooltip(impact: RulesImpact): string | null {
  const sentences: string[] = [];
  const changes = impact.fields.filter((f) => f.changed > 0);
  if (changes.length > 0) {
    sentences.push(`Changes ${changes.map((f) => `${f.changed} of ${f.total} ${f.label} values`).join(' and ')}.`);
  }
  if (impact.pinnedCount > 0) {
    const noun = impact.pinnedCount === 1 ? 'field' : 'fields';
    sentences.push(`${impact.pinnedCount} ${noun} pinned (exempt from rules) on: ${impact.pinnedNames.join(', ')}.`);
  }
  return sentences.length > 0 ? sentences.join(' ') : null;
}

/** Shown while a draft exists and an automation would act on the applied rules. */
export function automationWarning(hasDraft: boolean, autoRename: boolean, autoExport: boolean): string | null {
  if (!hasDraft) return null;
  const on = [autoRename && 'Auto Rename', autoExport && 'Auto Export'].filter((name): name is string => !!name);
  if (on.length === 0) return null;
  return `${on.join(' and ')} ${on.length === 1 ? 'is' : 'are'} on — applying will rewrite file names on disk.`;
}
