// The download button: the service's processed (searchable) copy, else the user's own file.
import { isInShell } from '../foundation/environment';
import { isBrowserFilePath, localFileUrl, readLocalFile } from '../foundation/hostBridge';
import { saveAsPdf } from '../output/saveAsPdf';
import { api } from '../service/api';
import type { DocumentInfo } from '../service/wireRecords';
import type { PreviewDocument } from './previewTypes';

export interface DownloadSources {
  getDocument: (documentId: string) => Promise<DocumentInfo>;
  fetch: (url: string) => Promise<Response>;
  inShell: () => boolean;
  fileUrl: (path: string) => string;
  readLocalFile: (path: string) => Promise<Uint8Array>;
  save: (name: string, bytes: Uint8Array) => Promise<string | null>;
}

const defaultSources: DownloadSources = {
  getDocument: (id) => api.getDocument(id),
  fetch: (url) => fetch(url),
  inShell: isInShell,
  fileUrl: localFileUrl,
  readLocalFile,
  save: saveAsPdf,
};

function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

async function processedCopy(documentId: string, sources: DownloadSources): Promise<Uint8Array | null> {
  const info = await sources.getDocument(documentId);
  if (!info.downloadUrl) return null;
  const answer = await sources.fetch(info.downloadUrl);
  if (!answer.ok) throw new Error(`HTTP ${answer.status} fetching the processed PDF`);
  return new Uint8Array(await answer.arrayBuffer());
}

async function localCopy(path: string, sources: DownloadSources): Promise<Uint8Array | null> {
  // The local-file address streams the file; the host command would pass it as a JSON array.
  if (sources.inShell() && !isBrowserFilePath(path)) {
    const answer = await sources.fetch(sources.fileUrl(path));
    return answer.ok ? new Uint8Array(await answer.arrayBuffer()) : null;
  }
  return sources.readLocalFile(path);
}

/** Saves the PDF where the user chooses; a failure goes to `onError` and the console. */
export async function downloadPdf(
  document: Pick<PreviewDocument, 'documentId' | 'localPath' | 'filename'>,
  onError: (title: string, body: string) => void,
  sources: DownloadSources = defaultSources,
): Promise<void> {
  try {
    let bytes: Uint8Array | null = null;
    if (document.documentId) bytes = await processedCopy(document.documentId, sources);
    if ((!bytes || bytes.length === 0) && document.localPath) bytes = await localCopy(document.localPath, sources);
    if (!bytes || bytes.length === 0) throw new Error('No downloadable file');
    await sources.save(document.filename, bytes);
  } catch (err) {
    console.error('Download failed:', err);
    onError('Download failed', errorText(err));
  }
}
