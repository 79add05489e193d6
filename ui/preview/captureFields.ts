// The capture panel's decisions about its fields, apart from the component: validation
// marks, placeholders, appending a captured line, where the focus goes on a new file, and
// which values a commit sends.
import type { SheetFields } from '../naming';
import { EditableFields, type EditableField } from '../store/sessionFiles';

export interface ArmedCapture {
  key: string;
  /** The field's value before arming, restored when nothing is captured. */
  original: string;
  captured: boolean;
  /** The file the capture was armed for. */
  fileId: string;
}

export type LocalValues = Record<string, string>;

export const isBlank = (value: string | null | undefined) => !value || value.trim() === '';

export const storedValue = (metadata: SheetFields, key: string): string => {
  const value = metadata[key];
  return typeof value === 'string' ? value : '';
};

export function copyOfMetadata(metadata: SheetFields): LocalValues {
  const out: LocalValues = {};
  for (const { key } of EditableFields) out[key] = storedValue(metadata, key);
  return out;
}

export function validationState(key: string, autoFields: readonly string[], value: string): 'warning' | 'success' | 'none' {
  if (autoFields.includes(key)) return 'warning';
  return isBlank(value) ? 'none' : 'success';
}

export const PICK_PLACEHOLDER = 'Type, or pick from the drawing';

export function placeholderFor(field: EditableField, armed: ArmedCapture | null, activeField: string | null): string {
  if (armed?.key === field.key) return armed.original !== '' ? armed.original : 'Click text on the drawing';
  if (field.multiline || activeField === field.key) return PICK_PLACEHOLDER;
  return 'Type a value';
}

/** A captured line goes after what the field holds, one space between. */
export function withCapturedLine(value: string, content: string): string {
  return value === '' ? content : `${value} ${content}`;
}

/** The field a newly shown file wants filled first: blank or still as the service filled it. */
export function firstFieldToFill(metadata: SheetFields, autoFields: readonly string[]): string | null {
  const field = EditableFields.find(({ key }) => isBlank(storedValue(metadata, key)) || autoFields.includes(key));
  return field?.key ?? null;
}

export function neighbourField(key: string | null, step: 1 | -1): string | null {
  if (key === null) return null;
  const at = EditableFields.findIndex((f) => f.key === key);
  if (at < 0) return null;
  return EditableFields[at + step]?.key ?? null;
}

/**
 * The local values after the store's copy arrives: the store's, except a field armed for
 * this file and a field with an edit not committed yet, which keep what the panel holds.
 */
export function followStored(metadata: SheetFields, local: LocalValues, keep: ReadonlySet<string>): LocalValues {
  const next = copyOfMetadata(metadata);
  for (const key of keep) if (key in local) next[key] = local[key];
  return next;
}

/**
 * The fields a "commit everything" sends: only values that differ from what the store holds
 * (or from what was just sent and has not arrived yet). Sending an unchanged value would
 * report a correction and take the field out of review.
 */
export function changedFields(local: LocalValues, metadata: SheetFields, inFlight: ReadonlyMap<string, string>): string[] {
  return EditableFields.map((f) => f.key).filter((key) => {
    const value = local[key] ?? '';
    const known = inFlight.has(key) ? inFlight.get(key)! : storedValue(metadata, key);
    return value !== known;
  });
}
