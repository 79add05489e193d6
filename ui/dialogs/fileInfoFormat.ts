// How the file info dialog writes the facts it shows. Locale-dependent results take the
// locale as an argument so tests can pin it; the dialog passes none (the user's).
import { pathBaseName, splitPath } from '../output/pathBaseName';

// The whole text must be a PDF date: "D:" (optional), the year, then month, day, hour,
// minute and second, each present only with the one before it, and a zone only after the
// second. The zone is taken in the forms producers write: Z, +HH, +HH'mm', +HH'mm (and -).
const PDF_DATE =
  /^(?:D:)?(\d{4})(?:(\d{2})(?:(\d{2})(?:(\d{2})(?:(\d{2})(?:(\d{2})(?:Z(?:00'?00'?)?|[+-]\d{2}(?:'?\d{2}'?)?)?)?)?)?)?)?$/;

/**
 * A PDF date ("D:20240115093000+01'00'") for people; null for an empty text. Seconds and the
 * zone are ignored. A date without a time of day is shown as a date, built in local time: at
 * midnight UTC it would show as the evening before west of Greenwich. Text that is not such a
 * date throughout (an ISO time such as "2024-01-15T10:30:00Z" too), or names no real day or
 * time, is shown as it stands.
 */
export function formatPdfDate(text: string | null | undefined, locale?: string): string | null {
  if (!text) return null;
  const m = PDF_DATE.exec(text);
  if (!m) return text;
  const [year, month, day] = [Number(m[1]), Number(m[2] ?? '01'), Number(m[3] ?? '01')];
  const hasTime = m[4] !== undefined;
  const [hour, minute] = hasTime ? [Number(m[4]), Number(m[5] ?? '00')] : [0, 0];
  if (m[6] !== undefined && Number(m[6]) > 59) return text;
  const at = new Date(2000, 0, 1);
  // setFullYear, because the Date constructor reads years below 100 as 19xx.
  at.setFullYear(year, month - 1, day);
  at.setHours(hour, minute, 0, 0);
  // The Date rolls month 13 or hour 25 over into the next; such a text names no real time.
  const real =
    at.getFullYear() === year &&
    at.getMonth() === month - 1 &&
    at.getDate() === day &&
    at.getHours() === hour &&
    at.getMinutes() === minute;
  if (!real) return text;
  return hasTime ? at.toLocaleString(locale) : at.toLocaleDateString(locale);
}

/** A time of the file record (`renamed_at`, `exported_at`). */
export function formatRecordTime(text: string | null | undefined, locale?: string): string {
  if (!text) return '—';
  const ms = Date.parse(text);
  return Number.isNaN(ms) ? text : new Date(ms).toLocaleString(locale);
}

export function formatFileSize(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined) return '—';
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function formatConfidence(confidence: number): string {
  return `${Math.round(confidence * 100)}%`;
}

/** Width × height in inches, from points; null unless both are known and not zero. */
export function formatPageSize(width?: number, height?: number): string | null {
  if (!width || !height) return null;
  return `${(width / 72).toFixed(1)}" × ${(height / 72).toFixed(1)}"`;
}

/** The folder part of a path, with its last separator; "" for a bare name. */
export function folderOf(path: string): string {
  return splitPath(path).folder;
}

/**
 * Whether the file on disk no longer carries its first name. The restore action asks the same
 * question with the same function, so the button is offered exactly when the action can act.
 */
export function nameDiffersOnDisk(localPath: string | null, originalName: string | null): boolean {
  return !!localPath && !!originalName && pathBaseName(localPath) !== originalName;
}
