import { isInShell } from '../foundation/environment';
import { loadBinding } from '../foundation/loadBinding';
import { browserDownload } from './browserDownload';

// The characters no common file system takes in a name.
const FORBIDDEN = /[<>:"/\\|?*]/g;

/** A default file name for the save dialog; the extension is left as it was. */
export function sanitizeSaveName(name: string): string {
  const cleaned = name.replace(FORBIDDEN, '_').replace(/\s+/g, ' ').trim();
  return cleaned || 'Untitled';
}

/**
 * Saves a copy of a PDF where the user chooses. Inside the desktop host: a save dialog, then
 * the file written there (the dialog has confirmed replacing one); resolves with the path, or
 * null when cancelled. In a plain browser: a download under the name as given.
 */
export async function saveAsPdf(name: string, bytes: Uint8Array): Promise<string | null> {
  if (!isInShell()) {
    browserDownload(name, bytes);
    return name;
  }
  const dialog = await loadBinding('dialog');
  const path = await dialog.save({
    defaultPath: sanitizeSaveName(name),
    filters: [{ name: 'PDF', extensions: ['pdf'] }],
  });
  if (path === null || path === undefined) return null;
  const fs = await loadBinding('fs');
  await fs.writeFile(path, bytes);
  return path;
}
