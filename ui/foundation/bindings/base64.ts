// File bytes as base64 text, the form in which they cross the bridge. Large files are encoded
// in a worker, so the interface's thread never walks their bytes.
import { createWorkerJobs } from '../workerJobs';

type NativeBytes = Uint8Array & { toBase64?: () => string };
const nativeFrom = (Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }).fromBase64;

// Taken when the interface starts, before pdf.js can bring its stand-in for engines without one.
const engineEncoder = (Uint8Array.prototype as NativeBytes).toBase64;
const engineEncodes =
  typeof engineEncoder === 'function' && /\[native code\]\s*\}\s*$/.test(Function.prototype.toString.call(engineEncoder));

/** Whether the engine encodes base64 itself, in one fast pass, as the bridge then does. */
export const hasNativeBase64 = () => engineEncodes;

// Chunked so large files stay clear of the argument limit of String.fromCharCode.
const CHUNK = 0x8000;

export function toBase64(bytes: Uint8Array): string {
  const native = (bytes as NativeBytes).toBase64;
  if (typeof native === 'function') return native.call(bytes);
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

export function fromBase64(text: string): Uint8Array {
  if (typeof nativeFrom === 'function') return nativeFrom(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Below this a worker's round trip costs more than the encoding. */
export const ENCODE_IN_WORKER_FROM = 64 * 1024;

let encode: (((job: { bytes: Uint8Array }) => Promise<string>) & { release(): void }) | null = null;
// Set once the worker has failed: from then on the page encodes, slower but never failing a write.
let workerFailed = false;

/** The bytes as base64, encoded in a worker when they are large and there are workers. */
export async function toBase64OffThread(bytes: Uint8Array): Promise<string> {
  if (bytes.length < ENCODE_IN_WORKER_FROM || typeof Worker === 'undefined' || workerFailed) return toBase64(bytes);
  encode ??= createWorkerJobs<{ bytes: Uint8Array }, { id: number; text?: string; error?: string }, string>(
    () => new Worker(new URL('./base64.worker.ts', import.meta.url), { type: 'module', name: 'base64' }),
    (answer) => answer.text ?? '',
    {
      stopped: (why) => `The file could not be prepared for writing: ${why}`,
      unreadable: 'The file could not be prepared for writing',
    },
  );
  try {
    // Copied to the worker, not handed over: the caller keeps its bytes.
    return await encode({ bytes });
  } catch (err) {
    console.warn('[fs] encoding on the page, the worker failed:', err);
    workerFailed = true;
    return toBase64(bytes);
  }
}

/** A run of writes has ended: the encoding worker goes now rather than after its idle time. */
export function releaseEncodingWorker(): void {
  encode?.release();
}
