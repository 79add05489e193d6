import { PDFDocument, degrees as pdfDegrees } from 'pdf-lib';
import { normalizeRotation } from './rotation';

/**
 * Turns every page of a PDF by a rotation, on top of the page's own. Only the pages' display
 * rotation changes; their content is left as it is. A zero turn hands back the very same
 * bytes without parsing them. Damaged and encrypted documents reject with the editor's message.
 */
export async function rotatePdf(bytes: Uint8Array, degrees: number | null | undefined): Promise<Uint8Array> {
  const turn = normalizeRotation(degrees);
  if (turn === 0) return bytes;
  const doc = await PDFDocument.load(bytes);
  for (const page of doc.getPages()) {
    // A stored rotation that is negative or off the right angles is brought back to one.
    page.setRotation(pdfDegrees(normalizeRotation(page.getRotation().angle + turn)));
  }
  return doc.save();
}
