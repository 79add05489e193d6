// Where the preview gets a sheet's bytes: the user's own file first, then the service's
// stored copy of the uploaded original.
import { isInShell } from '../foundation/environment';
import { isBrowserFilePath, localFileExists, localFileUrl, readLocalFile } from '../foundation/hostBridge';
import { api } from '../service/api';
import type { DocumentInfo } from '../service/wireRecords';

export interface SheetSources {
  inShell: () => boolean;
  exists: (path: string) => Promise<boolean>;
  fileUrl: (path: string) => string;
  readBrowserFile: (path: string) => Promise<Uint8Array>;
  fetch: (url: string) => Promise<Response>;
  getDocument: (documentId: string) => Promise<DocumentInfo>;
}

export const defaultSources: SheetSources = {
  inShell: isInShell,
  exists: localFileExists,
  fileUrl: localFileUrl,
  readBrowserFile: readLocalFile,
  fetch: (url) => fetch(url),
  getDocument: (id) => api.getDocument(id),
};

/** The body of a 2xx answer; any other answer (a "not found" page, say) is no bytes at all. */
async function bodyOf(answer: Response): Promise<Uint8Array | null> {
  if (!answer.ok) return null;
  const bytes = new Uint8Array(await answer.arrayBuffer());
  return bytes.length > 0 ? bytes : null;
}

/** The user's own file, or null. A read that throws is the caller's open error. */
export async function readLocalSheet(path: string, sources: SheetSources = defaultSources): Promise<Uint8Array | null> {
  if (isBrowserFilePath(path)) {
    // A fetch cannot read the browser's own file registry.
    if (!(await sources.exists(path))) return null;
    const bytes = await sources.readBrowserFile(path);
    return bytes.length > 0 ? bytes : null;
  }
  if (sources.inShell()) {
    if (!(await sources.exists(path))) return null;
    return bodyOf(await sources.fetch(sources.fileUrl(path)));
  }
  return bodyOf(await sources.fetch(path));
}

/** The service's stored copy of the uploaded original, or null; failures are not the user's concern here. */
export async function readServiceOriginal(documentId: string, sources: SheetSources = defaultSources): Promise<Uint8Array | null> {
  try {
    const info = await sources.getDocument(documentId);
    if (!info.originalDownloadUrl) return null;
    return await bodyOf(await sources.fetch(info.originalDownloadUrl));
  } catch {
    return null;
  }
}
