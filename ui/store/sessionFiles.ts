import type { SheetFields } from '../naming/sheetFields';
import type { SqlParameter, SqlRow } from './databaseHandle';
import { openSessionDatabase } from './sessionDatabase';

export type { SheetFields };

export const SESSION_FILE_STATUSES = ['pending', 'uploading', 'processing', 'completed', 'failed'] as const;
export type SessionFileStatus = (typeof SESSION_FILE_STATUSES)[number];

export interface SessionFile {
  id: string;
  document_id: string | null;
  local_path: string | null;
  filename: string;
  sort_order: number;
  status: SessionFileStatus;
  file_size: number | null;
  pages: number | null;
  metadata: SheetFields;
  ocr_data: string | null;
  extraction_confidence: number | null;
  extraction_method: string | null;
  auto_fields: string[];
  pinned_fields: string[];
  auto_accepted: boolean;
  saved_at: string | null;
  renamed_at: string | null;
  original_filename: string | null;
  exported_path: string | null;
  exported_at: string | null;
  rotation: number | null;
  exported_rotation: number | null;
  reported_at: string | null;
  refunded_at: string | null;
  /** The file's modification time (ms since the epoch) when its upload read it; null when not known. */
  file_modified_at: number | null;
  created_at: string;
  updated_at: string | null;
  /** Held in memory only; always null when read. */
  processing_stage: string | null;
  /** Held in memory only; always null when read. */
  upload_progress: number | null;
}

export interface EditableField {
  key: string;
  label: string;
  multiline: boolean;
}

export const EditableFields: readonly EditableField[] = [
  { key: 'sheet_number', label: 'Sheet Number', multiline: false },
  { key: 'sheet_title', label: 'Sheet Title', multiline: true },
];

export const DEFAULT_PREFIX_WIDTH = 3;
export const DEFAULT_PREFIX_START = 1;

/** The stored fields a patch may change, in the order their assignments are written. */
const UPDATABLE_FIELDS = [
  'document_id', 'file_size', 'local_path', 'filename', 'status', 'pages', 'metadata',
  'extraction_confidence', 'extraction_method', 'auto_fields', 'pinned_fields', 'auto_accepted',
  'sort_order', 'saved_at', 'renamed_at', 'original_filename', 'exported_path', 'exported_at',
  'rotation', 'exported_rotation', 'reported_at', 'refunded_at', 'file_modified_at',
] as const;

type UpdatableField = (typeof UPDATABLE_FIELDS)[number];
/**
 * Any subset of the stored fields, each by its column's name. A value built elsewhere may
 * carry other fields along; they are not written.
 */
export type SessionFilePatch = { [K in UpdatableField]?: SessionFile[K] | null };

/** A row as read: a status that no version of the store writes loads as a failure with this text. */
export type LoadedSessionFile = SessionFile & { error?: string };

const JSON_FIELDS = new Set<string>(['metadata', 'auto_fields', 'pinned_fields']);

const NULLABLE_FIELDS = [
  'extraction_confidence', 'extraction_method', 'saved_at', 'renamed_at', 'original_filename',
  'exported_path', 'exported_at', 'rotation', 'exported_rotation', 'reported_at', 'refunded_at',
  'file_modified_at',
] as const;

function parseJsonColumn<T>(row: SqlRow, column: string, accept: (v: unknown) => T | undefined, empty: T): T {
  const text = row[column];
  if (typeof text !== 'string' || text === '') return empty;
  try {
    const value = accept(JSON.parse(text));
    if (value !== undefined) return value;
  } catch {
    // reported below with the row it belongs to
  }
  // One damaged row must not take the whole list down; it loads with the column emptied.
  console.warn(`[store] session file ${String(row.id)}: unreadable ${column}, using an empty value`);
  return empty;
}

/** The text members of a record; a member of any other kind is dropped on its own. */
function asSheetFields(value: unknown): SheetFields | undefined {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return undefined;
  return Object.fromEntries(Object.entries(value).filter(([, v]) => typeof v === 'string')) as SheetFields;
}

export const unknownStatusError = (status: unknown) => `Unknown stored status "${String(status)}"`;

function isSessionFileStatus(value: unknown): value is SessionFileStatus {
  return (SESSION_FILE_STATUSES as readonly unknown[]).includes(value);
}

function asKeyList(value: unknown): string[] | undefined {
  return Array.isArray(value) && value.every((v) => typeof v === 'string') ? value : undefined;
}

export function toSessionFile(row: SqlRow): LoadedSessionFile {
  const file = {
    ...row,
    metadata: parseJsonColumn(row, 'metadata', asSheetFields, {}),
    auto_fields: parseJsonColumn(row, 'auto_fields', asKeyList, []),
    pinned_fields: parseJsonColumn(row, 'pinned_fields', asKeyList, []),
    auto_accepted: row.auto_accepted !== null && row.auto_accepted !== undefined && Number(row.auto_accepted) !== 0,
    processing_stage: null,
    upload_progress: null,
  } as Record<string, unknown>;
  for (const field of NULLABLE_FIELDS) file[field] = row[field] ?? null;
  // The import of the older table copies its status text as it was stored.
  if (!isSessionFileStatus(row.status)) {
    console.warn(`[store] session file ${String(row.id)}: unknown status ${JSON.stringify(row.status)}, loaded as failed`);
    file.status = 'failed';
    file.error = unknownStatusError(row.status);
  }
  return file as unknown as LoadedSessionFile;
}

/**
 * Adds a file at the end of the list. The position is taken inside the INSERT itself, so two
 * inserts can never be handed the same one.
 */
export async function insertSessionFile(
  id: string,
  filename: string,
  localPath: string | null,
  fileSize: number | null,
): Promise<LoadedSessionFile> {
  const db = await openSessionDatabase();
  await db.execute(
    'INSERT INTO session_files (id, filename, local_path, sort_order, file_size, status, metadata) ' +
      "VALUES ($1, $2, $3, (SELECT COALESCE(MAX(sort_order), -1) + 1 FROM session_files), $4, 'pending', '{}')",
    [id, filename, localPath, fileSize],
  );
  const rows = await db.select('SELECT * FROM session_files WHERE id = $1', [id]);
  return toSessionFile(rows[0]);
}

/** A file to add: its id, its name and where it is. */
export interface NewSessionFile {
  id: string;
  filename: string;
  localPath: string | null;
}

/**
 * Adds files at the end of the list in the given order, in one statement, so a drop of
 * thousands costs two calls to the database rather than two per file; all are added or none.
 * The files travel as one JSON list: a value per row would meet SQLite's limit on bound values.
 */
export async function insertSessionFiles(files: readonly NewSessionFile[]): Promise<LoadedSessionFile[]> {
  if (files.length === 0) return [];
  const db = await openSessionDatabase();
  const list = JSON.stringify(files.map((f) => [f.id, f.filename, f.localPath]));
  await db.execute(
    'INSERT INTO session_files (id, filename, local_path, sort_order, file_size, status, metadata) ' +
      "SELECT json_extract(entry.value, '$[0]'), json_extract(entry.value, '$[1]'), json_extract(entry.value, '$[2]'), " +
      "last.position + entry.key, 0, 'pending', '{}' " +
      'FROM json_each($1) AS entry, (SELECT COALESCE(MAX(sort_order), -1) + 1 AS position FROM session_files) AS last ' +
      'ORDER BY entry.key',
    [list],
  );
  const rows = await db.select(
    "SELECT * FROM session_files WHERE id IN (SELECT json_extract(value, '$[0]') FROM json_each($1)) ORDER BY sort_order ASC",
    [list],
  );
  return rows.map(toSessionFile);
}

export async function listSessionFiles(): Promise<LoadedSessionFile[]> {
  const db = await openSessionDatabase();
  // Ties after an interrupted reorder must not reshuffle the list (and the prefixes) at start.
  const rows = await db.select('SELECT * FROM session_files ORDER BY sort_order ASC, created_at ASC, id ASC');
  return rows.map(toSessionFile);
}

/** The UPDATE for a patch: only the fields present (null counts, undefined does not). */
export function buildSessionFileUpdate(id: string, patch: SessionFilePatch): { query: string; values: SqlParameter[] } {
  const assignments = ['updated_at = CURRENT_TIMESTAMP'];
  const values: SqlParameter[] = [];
  for (const field of UPDATABLE_FIELDS) {
    if (!Object.hasOwn(patch, field) || patch[field] === undefined) continue;
    const value = patch[field];
    values.push(storedValue(field, value));
    assignments.push(`${field} = $${values.length}`);
  }
  values.push(id);
  return {
    query: `UPDATE session_files SET ${assignments.join(', ')} WHERE id = $${values.length}`,
    values,
  };
}

function storedValue(field: UpdatableField, value: unknown): SqlParameter {
  if (field === 'auto_accepted') return value === true ? 1 : 0;
  if (value === null) return null;
  if (JSON_FIELDS.has(field)) return JSON.stringify(value);
  return value as SqlParameter;
}

export async function updateSessionFile(id: string, patch: SessionFilePatch): Promise<void> {
  const db = await openSessionDatabase();
  const { query, values } = buildSessionFileUpdate(id, patch);
  await db.execute(query, values);
}

/**
 * Stores the positions of a new order in one statement, so it lands whole or not at all. The
 * ids travel as one JSON list: a value per row would meet SQLite's limit on bound values.
 */
export async function reorderSessionFiles(ids: readonly string[]): Promise<void> {
  const db = await openSessionDatabase();
  await db.execute(
    'UPDATE session_files SET sort_order = positions.key, updated_at = CURRENT_TIMESTAMP ' +
      'FROM json_each($1) AS positions WHERE session_files.id = positions.value',
    [JSON.stringify(ids)],
  );
}

export async function deleteSessionFiles(ids: readonly string[]): Promise<void> {
  const db = await openSessionDatabase();
  await db.execute('DELETE FROM session_files WHERE id IN (SELECT value FROM json_each($1))', [JSON.stringify(ids)]);
}

/** Some field holds a value, extracted by the service or typed by the user. */
export function hasStoredFields(file: Pick<SessionFile, 'metadata'>): boolean {
  return Object.values(file.metadata).some((value) => typeof value === 'string' && value.trim() !== '');
}

export function isReadyToRename(file: SessionFile): boolean {
  return file.status === 'completed' && file.auto_fields.length === 0 && hasStoredFields(file) && !!file.local_path;
}
