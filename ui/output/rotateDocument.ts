import { PDFDocument, degrees } from 'pdf-lib';
import { appendRotation, type TurnedCopy } from './appendRotation';
import { readPageRotations } from './readPageRotations';
import type { Rotation } from './rotation';

const errorMessage = (err: unknown) => (err instanceof Error ? err.message : String(err));

/**
 * Turns every page of a PDF by `turn`, then reads the result back with the renderer and
 * rejects unless it shows the same pages, each turned as asked. The copy is the source with an
 * update appended where the source's cross-reference is sound, and the editor's full rewrite
 * where it is not (or where the appended copy would not read back right).
 */
export async function rotateDocument(bytes: Uint8Array, turn: Rotation): Promise<Uint8Array> {
  const appended = appendRotation(bytes, turn);
  if (appended) {
    try {
      return await checkedCopy(appended);
    } catch {
      // The rewrite below is checked in its turn.
    }
  }
  return checkedCopy(await rewriteRotation(bytes, turn));
}

/**
 * The editor's full rewrite. The editor and the renderer do not always agree on a document:
 * where the editor sees fewer pages, or writes a file the renderer refuses, the copy would be
 * wrong although saving succeeded.
 */
export async function rewriteRotation(bytes: Uint8Array, turn: Rotation): Promise<TurnedCopy> {
  // Damaged and encrypted documents fail here, with the editor's message.
  const doc = await PDFDocument.load(bytes);

  let shown: number[];
  try {
    shown = await readPageRotations(bytes);
  } catch (err) {
    throw new Error(`This PDF cannot be read: ${errorMessage(err)}`);
  }
  const pages = doc.getPages();
  if (pages.length === 0) throw new Error('The PDF editor finds no pages in this document');
  if (pages.length !== shown.length) {
    throw new Error(`The PDF editor finds ${pages.length} pages in this document, which has ${shown.length}`);
  }
  // Each page from the rotation it is shown at: a stored value off the right angles is shown
  // upright, and that is what the user turned.
  const rotations = shown.map((rotation) => (rotation + turn) % 360);
  pages.forEach((page, i) => page.setRotation(degrees(rotations[i])));
  // Never a blank page of the editor's own in place of pages it could not read.
  return { bytes: await doc.save({ addDefaultPage: false }), rotations };
}

/** The copy, once the renderer shows every page of it at the rotation it should have. */
export async function checkedCopy({ bytes, rotations }: TurnedCopy): Promise<Uint8Array> {
  let readBack: number[];
  try {
    readBack = await readPageRotations(bytes);
  } catch (err) {
    throw new Error(`The turned copy cannot be read back: ${errorMessage(err)}`);
  }
  if (readBack.length !== rotations.length) {
    throw new Error(`The turned copy reads back with ${readBack.length} pages instead of ${rotations.length}`);
  }
  const wrong = readBack.findIndex((rotation, i) => rotation !== rotations[i]);
  if (wrong >= 0) {
    throw new Error(`The turned copy reads back with page ${wrong + 1} at ${readBack[wrong]}° instead of ${rotations[wrong]}°`);
  }
  return bytes;
}
