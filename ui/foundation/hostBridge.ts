// Every access of the interface to local files, file dialogs and the file manager. Inside the
// desktop host the calls go to host commands and shell services; in a plain browser they work
// on the files the user picked or dropped, held in memory under made-up "browser-file://" paths.
import { invoke, NOT_AVAILABLE } from './bridge';
import { isInShell, isMacUserAgent } from './environment';
import { loadBinding } from './loadBinding';

const BROWSER_FILE_SCHEME = 'browser-file://';

// Lives as long as the page; entries are never removed, so a path stays valid while its
// session row refers to it.
const browserFiles = new Map<string, File>();
let browserFileSerial = 0;

export function isBrowserFilePath(path: string): boolean {
  return path.startsWith(BROWSER_FILE_SCHEME);
}

// encodeURIComponent throws on a lone surrogate, which a browser's file name may carry.
function wellFormed(text: string): string {
  return text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');
}

/** Holds a browser file under a new path; the serial keeps files of the same name apart. */
export function registerBrowserFile(file: File, name: string): string {
  browserFileSerial += 1;
  const path = `${BROWSER_FILE_SCHEME}${browserFileSerial}/${encodeURIComponent(wellFormed(name))}`;
  browserFiles.set(path, file);
  return path;
}

function usesHost(path: string): boolean {
  return isInShell() && !isBrowserFilePath(path);
}

function browserFile(path: string): File {
  const file = browserFiles.get(path);
  if (!file) throw `File not found: ${path}`;
  return file;
}

export async function readLocalFile(path: string): Promise<Uint8Array> {
  if (usesHost(path)) {
    const bytes = await invoke<number[]>('read_local_file', { path });
    return Uint8Array.from(bytes);
  }
  return new Uint8Array(await browserFile(path).arrayBuffer());
}

export async function getLocalFileSize(path: string): Promise<number> {
  if (usesHost(path)) return invoke<number>('file_size', { path });
  return browserFile(path).size;
}

export type UploadProgress = (fraction: number) => void;

export async function uploadLocalFile(
  path: string,
  url: string,
  contentType: string,
  onProgress?: UploadProgress,
): Promise<void> {
  if (usesHost(path)) {
    await invoke('upload_file', { path, url, contentType });
    onProgress?.(1);
    return;
  }
  const file = browserFile(path);
  checkUploadUrl(url);
  await putFromBrowser(file, url, contentType, onProgress);
}

/**
 * The host's rule for where a file may be sent: https on the object store's domain. The
 * browser path applies it too, so a service answer cannot send the user's file elsewhere.
 */
export function checkUploadUrl(url: string, domain: string = __OBJECT_STORE_DOMAIN__): void {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch (err) {
    throw `invalid upload URL: ${err instanceof Error ? err.message : String(err)}`;
  }
  if (parsed.protocol !== 'https:') throw 'refusing non-https upload URL';
  if (!parsed.hostname.endsWith(`.${domain}`)) {
    throw `refusing upload to unexpected host: Some(${JSON.stringify(parsed.hostname)})`;
  }
}

function putFromBrowser(
  file: File,
  url: string,
  contentType: string,
  onProgress?: UploadProgress,
): Promise<void> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open('PUT', url);
    xhr.setRequestHeader('Content-Type', contentType);
    if (onProgress) {
      let lastPercent = -1;
      xhr.upload.onprogress = (event) => {
        if (!event.lengthComputable || event.total <= 0) return;
        const percent = Math.floor((event.loaded / event.total) * 100);
        if (percent === lastPercent) return;
        lastPercent = percent;
        onProgress(event.loaded / event.total);
      };
    }
    xhr.onload = () => {
      if (xhr.status >= 200 && xhr.status <= 299) resolve();
      else reject(`Upload ${xhr.status} ${xhr.statusText}`);
    };
    xhr.onerror = () => reject('Upload network error');
    // Nothing here aborts, but a browser may drop the request; the call must still settle.
    xhr.onabort = () => reject('Upload network error');
    xhr.ontimeout = () => reject('Upload timed out');
    xhr.send(file);
  });
}

export async function localFileExists(path: string): Promise<boolean> {
  if (!usesHost(path)) return browserFiles.has(path);
  try {
    const fs = await loadBinding('fs');
    return (await fs.exists(path)) === true;
  } catch {
    return false;
  }
}

export async function pickPdfFiles(): Promise<string[]> {
  if (isInShell()) {
    const dialog = await loadBinding('dialog');
    const picked = await dialog.open({
      multiple: true,
      filters: [
        { name: 'PDF Files', extensions: ['pdf'] },
        { name: 'All Files', extensions: ['*'] },
      ],
    });
    if (picked === null || picked === undefined) return [];
    return Array.isArray(picked) ? picked : [picked];
  }
  return pickInBrowser();
}

function pickInBrowser(): Promise<string[]> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = 'application/pdf,.pdf';
    input.multiple = true;
    input.style.display = 'none';
    let settled = false;
    const finish = (files: File[]) => {
      if (settled) return;
      settled = true;
      input.remove();
      resolve(files.map((file) => registerBrowserFile(file, file.name)));
    };
    input.addEventListener('change', () => finish(Array.from(input.files ?? [])));
    input.addEventListener('cancel', () => finish([]));
    document.body.appendChild(input);
    input.click();
  });
}

/** The folder dialog's title: it names what is chosen. */
export const OUTPUT_FOLDER_DIALOG_TITLE = 'Output Folder';

/** The folder dialog opens in `current` (the output folder so far), or the home folder when none. */
export async function pickOutputFolder(current?: string | null): Promise<string | null> {
  if (!isInShell()) return 'Downloads';
  const dialog = await loadBinding('dialog');
  const picked = await dialog.open({
    directory: true,
    multiple: false,
    title: OUTPUT_FOLDER_DIALOG_TITLE,
    ...(current ? { defaultPath: current } : {}),
  });
  if (Array.isArray(picked)) return picked[0] ?? null;
  return picked ?? null;
}

export function canRevealPath(path?: string | null): boolean {
  return isInShell() && !!path && !isBrowserFilePath(path);
}

export async function revealInFileManager(path: string): Promise<void> {
  if (!canRevealPath(path)) throw NOT_AVAILABLE;
  await invoke('reveal_in_file_manager', { path });
}

export async function openPathExternal(path: string): Promise<void> {
  if (!canRevealPath(path)) throw NOT_AVAILABLE;
  await invoke('open_path_external', { path });
}

/** Off macOS the desktop's file manager reveals the file, so the entry names the folder. */
export function revealMenuLabel(): string {
  return isMacUserAgent() ? 'Reveal in Finder' : 'Show in Folder';
}

/** Opens a folder, a file or a web address with the system's default handler. */
export async function openWithSystem(target: string): Promise<void> {
  await invoke('plugin:shell|open', { path: target });
}

/** The address under which the host's local-file protocol serves an absolute path. */
export function localFileUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

/**
 * The name a path shows to the user. Only browser-file names are percent-decoded: they were
 * encoded when registered, while a file on disk may really be called "Plan%20A.pdf".
 */
export function decodedBaseName(path: string): string {
  const pieces = path.split(/[\\/]/);
  const last = pieces[pieces.length - 1];
  const piece = last === '' ? path : last;
  if (!isBrowserFilePath(path)) return piece;
  try {
    return decodeURIComponent(piece);
  } catch {
    return piece;
  }
}
