import { PDFDocument, degrees } from 'pdf-lib';
import { readPageRotations } from './readPageRotations';
import type { Rotation } from './rotation';

const errorMessage = (err: unknown) => (err instanceof Error ? err.message : String(err));

/**
 * Turns every page of a PDF by `turn`, then reads the result back with the renderer and
 * rejects unless it shows the same pages, each turned as asked. The editor and the renderer
 * do not always agree on a document: where the editor sees fewer pages, or writes a file
 * the renderer refuses, the copy would be wrong although saving succeeded.
 */
export async function rotateDocument(bytes: Uint8Array, turn: Rotation): Promise<Uint8Array> {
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
  const wanted = shown.map((rotation) => (rotation + turn) % 360);
  pages.forEach((page, i) => page.setRotation(degrees(wanted[i])));
  // Never a blank page of the editor's own in place of pages it could not read.
  const turned = await doc.save({ addDefaultPage: false });

  let readBack: number[];
  try {
    readBack = await readPageRotations(turned);
  } catch (err) {
    throw new Error(`The turned copy cannot be read back: ${errorMessage(err)}`);
  }
  if (readBack.length !== wanted.length) {
    throw new Error(`The turned copy reads back with ${readBack.length} pages instead of ${wanted.length}`);
  }
  const wrong = readBack.findIndex((rotation, i) => rotation !== wanted[i]);
  if (wrong >= 0) {
    throw new Error(`The turned copy reads back with page ${wrong + 1} at ${readBack[wrong]}° instead of ${wanted[wrong]}°`);
  }
  return turned;
}
