import { errorText } from '../foundation/bridge';
import { isInShell } from '../foundation/environment';
import { loadBinding } from '../foundation/loadBinding';
import { api } from '../service/api';
import type { SessionFile } from '../store/sessionFiles';
import { TakenNames, findFreeName, moveToFreeName, sameName, type NameOps } from './freeName';
import { outputName, type NamedFile } from './outputName';
import { splitPath } from './pathBaseName';
import { FILE_CHANGED, sourceChanged, sourceFacts } from './sourceChanged';
import { systemErrorSentence } from './systemErrorText';
import { listFolder } from './renameSourceFiles';
import { releaseRotationWorker, rotatePdf } from './rotatePdf';
import { releaseEncodingWorker } from '../foundation/bindings/base64';
import { normalizeRotation, type Rotation } from './rotation';

export interface ExportResult {
  fileId: string;
  filename: string;
  exportedPath: string | null;
  outcome: 'unchanged' | 'renamed' | 'updated' | 'exported' | 'failed';
  exportedRotation: Rotation | null;
  error?: string;
}

export interface ExportFileOps extends NameOps {
  /** Creates the folder with its missing parents when nothing is at the path. */
  ensureDir(path: string): Promise<void>;
  /** The searchable copy of a document. */
  download(documentId: string): Promise<Uint8Array>;
  /** Writes the file, replacing one at the path. */
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
}

export const NO_SEARCHABLE_COPY = 'No searchable copy is available to download';

type ExportCandidate = NamedFile &
  Pick<
    SessionFile,
    'id' | 'status' | 'extraction_method' | 'document_id' | 'local_path' | 'exported_path' | 'rotation' | 'exported_rotation'
  > &
  Partial<Pick<SessionFile, 'file_size' | 'file_modified_at'>>;

/** Only these files have a searchable copy to export. */
export function isExportable(file: Pick<SessionFile, 'status' | 'extraction_method' | 'document_id'>): boolean {
  return file.status === 'completed' && !!file.extraction_method && !!file.document_id;
}

/**
 * The searchable copy as the service serves it: a plain GET of its download address, without
 * the service's credentials (the address carries its own authorisation).
 */
export async function downloadSearchableCopy(documentId: string): Promise<Uint8Array> {
  const { downloadUrl } = await api.getDocument(documentId);
  if (!downloadUrl) throw new Error(NO_SEARCHABLE_COPY);
  // Only web addresses: an answer must not make the export copy some local resource.
  if (!/^https?:\/\//i.test(downloadUrl)) throw new Error(NO_SEARCHABLE_COPY);
  const response = await fetch(downloadUrl, { method: 'GET', credentials: 'omit' });
  if (!response.ok) {
    response.body?.cancel().catch(() => {});
    throw new Error(`Download failed: ${response.status} ${response.statusText}`);
  }
  return new Uint8Array(await response.arrayBuffer());
}

export async function defaultExportFileOps(): Promise<ExportFileOps> {
  const fs = await loadBinding('fs');
  return {
    rename: fs.rename,
    exists: fs.exists,
    readDir: listFolder,
    stat: fs.stat,
    async ensureDir(path) {
      if (!(await fs.exists(path))) await fs.mkdir(path, { recursive: true });
    },
    download: downloadSearchableCopy,
    writeFile: fs.writeFile,
  };
}

/**
 * The folder's path with exactly one separator at its end. This system's own paths (from "/")
 * join with "/"; others with "\" when they use it.
 */
export function folderBase(folder: string): string {
  const posix = folder.startsWith('/');
  if (folder.endsWith('/') || (!posix && folder.endsWith('\\'))) return folder;
  return folder + (!posix && folder.includes('\\') ? '\\' : '/');
}

/**
 * Keeps the output folder in step with the session: for every exportable file, its
 * searchable copy, turned by the file's rotation and named by the template. Missing copies
 * are written, misnamed ones moved, ones with a changed rotation rewritten, right ones left
 * alone. The user's own files are never touched. `onResult` sees each copy that was written
 * or moved before the next file is handled, told whether it came from the last file the run
 * looks at.
 */
export async function exportToFolder(
  allFiles: readonly ExportCandidate[],
  folder: string,
  template: string,
  prefixWidth: number,
  prefixStart: number,
  onResult?: (result: ExportResult, last: boolean) => Promise<void> | void,
  onlyIds?: ReadonlySet<string>,
  fileOps?: ExportFileOps,
): Promise<ExportResult[]> {
  if (!fileOps && !isInShell()) return [];
  const ops = fileOps ?? (await defaultExportFileOps());
  const base = folderBase(folder);
  const taken = new TakenNames();
  const sourcePaths = new Set(allFiles.flatMap((f) => (f.local_path ? [f.local_path] : [])));
  let folderReady = false;
  const results: ExportResult[] = [];

  const handled = [...allFiles.entries()].filter(([, file]) => (!onlyIds || onlyIds.has(file.id)) && isExportable(file));

  try {
    for (const [at, [index, file]] of handled.entries()) {
      const documentId = file.document_id as string;
      const target = outputName(file, index, template, prefixWidth, prefixStart);
      const rotation = normalizeRotation(file.rotation);

      try {
        // The copy recorded in this folder. A record that points at a user's own file, or at a
        // name another file took earlier in this run, is not this file's copy.
        let copyName: string | null = null;
        const copyPath = file.exported_path;
        if (copyPath && !sourcePaths.has(copyPath)) {
          const { folder: copyFolder, name } = splitPath(copyPath);
          if (copyFolder === base && name !== '' && !taken.has(name)) copyName = name;
        }

        let result: ExportResult;
        if (copyPath && copyName !== null && (await ops.exists(copyPath))) {
          const rotationChanged = normalizeRotation(file.exported_rotation) !== rotation;
          const unchanged: ExportResult = {
            fileId: file.id,
            filename: copyName,
            exportedPath: copyPath,
            outcome: 'unchanged',
            exportedRotation: null,
          };
          // Its name spelt with other accents is its name.
          if (sameName(copyName, target) && !rotationChanged) {
            taken.add(copyName);
            results.push(unchanged);
            continue;
          }
          if (await sourceChanged(sourceFacts(file), ops.stat)) throw new Error(FILE_CHANGED);
          // Fetched and checked before the copy is touched, so a failed download or a wrong turn
          // leaves it where and as it was.
          const bytes = rotationChanged ? await rotatePdf(await ops.download(documentId), rotation, true) : null;
          const move = sameName(copyName, target)
            ? { name: copyName, moved: false }
            : await moveToFreeName(base, copyName, target, taken, ops);
          taken.add(move.name);
          const path = base + move.name;
          if (bytes) {
            await ops.writeFile(path, bytes);
            result = { fileId: file.id, filename: move.name, exportedPath: path, outcome: 'updated', exportedRotation: rotation };
          } else if (move.moved) {
            result = { fileId: file.id, filename: move.name, exportedPath: path, outcome: 'renamed', exportedRotation: null };
          } else {
            // The search came back to the copy's own name: nothing moved.
            results.push(unchanged);
            continue;
          }
        } else {
          if (await sourceChanged(sourceFacts(file), ops.stat)) throw new Error(FILE_CHANGED);
          if (!folderReady) {
            await ops.ensureDir(folder);
            folderReady = true;
          }
          const downloaded = await ops.download(documentId);
          const name = await findFreeName(base, target, taken, ops);
          const path = base + name;
          await ops.writeFile(path, await rotatePdf(downloaded, rotation, true));
          taken.add(name);
          result = { fileId: file.id, filename: name, exportedPath: path, outcome: 'exported', exportedRotation: rotation };
        }
        await onResult?.(result, at === handled.length - 1);
        results.push(result);
      } catch (err) {
        const text = errorText(err);
        console.warn('[export] failed:', file.local_path ?? file.id, text);
        results.push({
          fileId: file.id,
          filename: target,
          exportedPath: null,
          outcome: 'failed',
          exportedRotation: null,
          error: systemErrorSentence(text, 'copy'),
        });
      }
    }
  } finally {
    // The run's workers go with it: each holds a script engine and its libraries.
    releaseRotationWorker();
    releaseEncodingWorker();
  }
  return results;
}
