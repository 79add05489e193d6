import type { SessionFile } from '../store/sessionFiles';
import type { PreviewDocument } from '../preview/previewTypes';

/**
 * The preview's record of a session file. A file the service does not know yet has no
 * document id: the preview must not ask the service about its own local id.
 */
export function toPreviewDocument(file: SessionFile): PreviewDocument {
  const doc: PreviewDocument = {
    fileId: file.id,
    filename: file.filename,
    status: file.status,
    rotation: file.rotation,
  };
  if (file.document_id) doc.documentId = file.document_id;
  if (file.local_path !== null) doc.localPath = file.local_path;
  return doc;
}
