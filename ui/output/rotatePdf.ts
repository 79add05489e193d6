import { normalizeRotation } from './rotation';
import { createRotationWorker } from './rotationWorker';

let rotationWorker: ReturnType<typeof createRotationWorker> | null = null;

/**
 * Turns every page of a PDF by a rotation, on top of the rotation it is shown at. Only the
 * pages' display rotation changes; their content is left as it is. A zero turn hands back the
 * very same bytes without parsing them. The copy keeps the source's bytes and appends the
 * turned pages where the source's cross-reference is sound, and is the editor's full rewrite
 * where it is not. The copy is read back before it is handed out, and
 * rejected unless it shows every page turned as asked. Damaged and encrypted documents reject
 * with the editor's message.
 *
 * The editing runs in a worker, so the window keeps answering; only where there are no
 * workers (tests outside a browser) does it run in the calling thread. A caller that hands
 * the bytes over may find them emptied: they were moved to the worker rather than copied.
 */
export async function rotatePdf(bytes: Uint8Array, degrees: number | null | undefined, handOver = false): Promise<Uint8Array> {
  const turn = normalizeRotation(degrees);
  if (turn === 0) return bytes;
  if (typeof Worker === 'undefined') {
    const { rotateDocument } = await import('./rotateDocument');
    return rotateDocument(bytes, turn);
  }
  rotationWorker ??= createRotationWorker();
  return rotationWorker.rotate(bytes, turn, handOver);
}

/** An export has ended: the editor's worker goes now rather than after its idle time. */
export function releaseRotationWorker(): void {
  rotationWorker?.release();
}
