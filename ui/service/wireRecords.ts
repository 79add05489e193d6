// The service's answers (snake_case) turned into the records the interface works with.
// Missing values become null, or are left out where callers test for presence.

export interface OcrLine {
  /** x1, y1, x2, y2, … in page units, origin top-left, y downwards. */
  polygon: number[];
  content: string;
}

export interface OcrPage {
  pageNumber: number;
  width: number;
  height: number;
  /** Degrees at which the page's text runs, as the service measured it. */
  angle: number;
  lines: OcrLine[];
}

export interface OcrResult {
  pages: OcrPage[];
}

export interface UploadTicket {
  documentId: string;
  uploadUrl: string;
  expiresAt: unknown;
}

export interface DocumentInfo {
  documentId: string;
  filename: string;
  status: string;
  processingStage: string | null;
  fileSizeMb: number;
  pages: unknown;
  createdAt: unknown;
  error?: string | null;
  ocrData?: OcrResult;
  downloadUrl?: string;
  originalDownloadUrl?: string;
  sheetNumber: string | null;
  sheetTitle: string | null;
  projectName: string | null;
  fullProjectName: string | null;
  building: string | null;
  projectNumber: string | null;
  projectDate: string | null;
  extractionConfidence: number | null;
  extractionMethod: string | null;
  reportedAt: string | null;
  refundedAt: string | null;
}

export interface DocumentStatus {
  documentId: string;
  /** "completed" and "failed" are final; anything else is still in progress. */
  status: string;
  processingStage: string | null;
  pages: number | null;
  sheetNumber: string | null;
  sheetTitle: string | null;
  extractionConfidence: number | null;
  extractionMethod: string | null;
  reportedAt: string | null;
  refundedAt: string | null;
  error?: string;
}

export type MetadataEvent = 'confirmed' | 'corrected';

export type MetadataFields = Partial<Record<'sheet_number' | 'sheet_title', string | null>>;

export interface UsageEvent {
  type: 'files_renamed' | 'files_exported' | 'client_error';
  payload: unknown;
  occurred_at: string;
}

type Wire = Record<string, any>;

function record(body: unknown): Wire {
  return typeof body === 'object' && body !== null && !Array.isArray(body) ? (body as Wire) : {};
}

/** A number, or the decimal number a text starts with; null when there is none. */
function leadingNumber(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value !== 'string') return null;
  const n = Number.parseFloat(value);
  return Number.isFinite(n) ? n : null;
}

function isEmpty(value: unknown): boolean {
  if (value === undefined || value === null || value === '') return true;
  if (Array.isArray(value)) return value.length === 0;
  return typeof value === 'object' && Object.keys(value).length === 0;
}

export function toUploadTicket(body: unknown): UploadTicket {
  const w = record(body);
  return { documentId: w.document_id, uploadUrl: w.upload_url, expiresAt: w.expires_at };
}

export function toDocumentInfo(body: unknown): DocumentInfo {
  const w = record(body);
  const info: Partial<DocumentInfo> = {
    documentId: w.document_id,
    filename: w.filename,
    status: w.status,
    processingStage: w.processing_stage ?? null,
    fileSizeMb: leadingNumber(w.file_size_mb) ?? 0,
    pages: w.pages,
    createdAt: w.created_at,
  };
  if (w.error_message !== undefined) info.error = w.error_message;
  if (!isEmpty(w.ocr_data)) info.ocrData = w.ocr_data;
  if (!isEmpty(w.download_url)) info.downloadUrl = w.download_url;
  if (!isEmpty(w.original_download_url)) info.originalDownloadUrl = w.original_download_url;
  Object.assign(info, {
    sheetNumber: w.sheet_number ?? null,
    sheetTitle: w.sheet_title ?? null,
    projectName: w.project_name ?? null,
    fullProjectName: w.full_project_name ?? null,
    building: w.building ?? null,
    projectNumber: w.project_number ?? null,
    projectDate: w.project_date ?? null,
    extractionConfidence: leadingNumber(w.extraction_confidence),
    extractionMethod: w.extraction_method ?? null,
    reportedAt: w.reported_at ?? null,
    refundedAt: w.refunded_at ?? null,
  });
  return info as DocumentInfo;
}

export function toDocumentStatus(item: unknown): DocumentStatus {
  const w = record(item);
  const status: DocumentStatus = {
    documentId: w.document_id,
    status: w.status,
    processingStage: w.processing_stage ?? null,
    pages: w.pages ?? null,
    sheetNumber: w.sheet_number ?? null,
    sheetTitle: w.sheet_title ?? null,
    extractionConfidence: leadingNumber(w.extraction_confidence),
    extractionMethod: w.extraction_method ?? null,
    reportedAt: w.reported_at ?? null,
    refundedAt: w.refunded_at ?? null,
  };
  if (w.error !== undefined) status.error = w.error;
  return status;
}

/** The status list keeps the answer's order; a missing or null `data` is an empty list. */
export function toDocumentStatuses(body: unknown): DocumentStatus[] {
  const data = record(body).data;
  return Array.isArray(data) ? data.map(toDocumentStatus) : [];
}
