// Small PDFs the editor gets wrong, for the rotation and export tests.
import { PDFDocument, PDFName, PDFRef } from 'pdf-lib';

/** Pages the editor does not see as pages: their /Type is gone, which the renderer forgives. */
export async function untypedPages(typed: number, untyped: number): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  for (let i = 0; i < typed + untyped; i++) doc.addPage([200, 100]);
  for (const page of doc.getPages().slice(typed)) page.node.delete(PDFName.of('Type'));
  return doc.save();
}

/** A document that already uses the highest object number there is. */
export async function highestObjectNumber(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  doc.addPage([200, 100]);
  doc.context.assign(PDFRef.of(2147483647), doc.context.obj({ Note: 'last' }));
  return doc.save({ useObjectStreams: false });
}
