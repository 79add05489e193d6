// The shell's file-system service. File contents go to the host as bytes, which the bridge
// carries beside the call's text; they come back as base64 text.
import { invoke } from '../bridge';
import { fromBase64, hasNativeBase64, toBase64OffThread } from './base64';

export { fromBase64, toBase64 } from './base64';

export interface FileInfo {
  size: number;
  isFile: boolean;
  isDirectory: boolean;
  /** Milliseconds since the epoch, or null where the system keeps none. */
  mtime: number | null;
}

export const exists = (path: string) => invoke<boolean>('plugin:fs|exists', { path });

/** Fails when `newPath` already names another file; nothing is ever replaced. */
export const rename = (oldPath: string, newPath: string) =>
  invoke<null>('plugin:fs|rename', { oldPath, newPath }).then(() => undefined);

export const mkdir = (path: string, options: { recursive?: boolean } = {}) =>
  invoke<null>('plugin:fs|mkdir', { path, options }).then(() => undefined);

/** Written to a temporary file beside the target and renamed over it, never half-written. */
export function writeFile(path: string, data: Uint8Array): Promise<void> {
  // The bridge encodes the bytes with the engine's own encoder, a fraction of a millisecond
  // per megabyte; without one it would walk them on this thread, so a worker makes the text.
  // Nothing here holds them while the host writes: a large copy is free to go once posted.
  const write = (encoded: Uint8Array | string) => invoke<null>('plugin:fs|write_file', { path, data: encoded });
  const sent = hasNativeBase64() ? write(data) : toBase64OffThread(data).then(write);
  return sent.then(() => undefined);
}

export const readFile = (path: string) =>
  invoke<string>('plugin:fs|read_file', { path }).then(fromBase64);

export const stat = (path: string) => invoke<FileInfo>('plugin:fs|stat', { path });

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

/** The entries of a folder, without "." and "..". */
export const readDir = (path: string) => invoke<DirEntry[]>('plugin:fs|read_dir', { path });
