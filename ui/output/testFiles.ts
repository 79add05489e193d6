// Session files for the rename and export tests, with only what those read filled in.
import type { SessionFile } from '../store/sessionFiles';

export function sessionFile(id: string, fields: Partial<SessionFile> & { sheet?: string } = {}): SessionFile {
  const { sheet, ...rest } = fields;
  return {
    id,
    document_id: `doc-${id}`,
    local_path: null,
    filename: `${id}.pdf`,
    sort_order: 0,
    status: 'completed',
    file_size: null,
    pages: 1,
    metadata: sheet === undefined ? {} : { sheet_number: sheet },
    ocr_data: null,
    extraction_confidence: null,
    extraction_method: 'ocr',
    auto_fields: [],
    pinned_fields: [],
    auto_accepted: false,
    saved_at: null,
    renamed_at: null,
    original_filename: null,
    exported_path: null,
    exported_at: null,
    rotation: null,
    exported_rotation: null,
    reported_at: null,
    refunded_at: null,
    file_modified_at: null,
    created_at: '2026-01-01T00:00:00Z',
    updated_at: null,
    processing_stage: null,
    upload_progress: null,
    ...rest,
  };
}
