// Large drawing-like PDFs for the rotation benchmark, made on the fly so none is committed:
// many pages of compressed line work, each with a crowd of small objects (annotations, as
// marked-up drawings carry), stored in object streams as most producers write them.
import { PDFArray, PDFDocument, PDFName } from 'pdf-lib';

/** `lines` strokes of pseudo-random line work, the same for the same seed. */
export function lineWork(seed, lines) {
  let state = seed;
  const next = () => (state = (state * 48271) % 2147483647) % 1200;
  const ops = ['0.4 w'];
  for (let i = 0; i < lines; i++) ops.push(`${next()} ${next() % 790} m ${next()} ${next() % 790} l S`);
  return ops.join('\n');
}

/** `marks` small annotations on page `p`, as marked-up drawings carry. */
export function addMarks(doc, page, p, marks) {
  const annots = [];
  for (let m = 0; m < marks; m++) {
    const x = (m * 37) % 1200;
    const y = (m * 53) % 780;
    annots.push(
      doc.context.register(
        doc.context.obj({
          Type: 'Annot',
          Subtype: 'Square',
          Rect: [x, y, x + 10, y + 10],
          C: [1, 0, 0],
          Border: [0, 0, 1],
          NM: `mark-${p}-${m}`,
          Contents: `Revision cloud ${m} on sheet ${p + 1}`,
        }),
      ),
    );
  }
  if (annots.length) page.node.set(PDFName.of('Annots'), doc.context.obj(annots));
}

/** One document: `pages` pages of `lines` strokes and `marks` annotations each. */
export async function largePdf({ pages, lines, marks }) {
  const doc = await PDFDocument.create();
  doc.setCreationDate(new Date('2026-01-01T00:00:00Z'));
  doc.setModificationDate(new Date('2026-01-01T00:00:00Z'));
  for (let p = 0; p < pages; p++) {
    const page = doc.addPage([1224, 792]);
    const content = doc.context.flateStream(lineWork(p + 1, lines));
    page.node.set(PDFName.of('Contents'), doc.context.register(content));
    addMarks(doc, page, p, marks);
    if (p % 4 === 1) page.setRotation({ type: 'degrees', angle: 90 });
  }
  return doc.save();
}

/** The benchmark's five documents, largest last. */
export const LARGE_PDFS = [
  { name: 'large-1.pdf', pages: 20, lines: 1500, marks: 150 },
  { name: 'large-2.pdf', pages: 40, lines: 1500, marks: 150 },
  { name: 'large-3.pdf', pages: 60, lines: 1500, marks: 200 },
  { name: 'large-4.pdf', pages: 80, lines: 2000, marks: 200 },
  { name: 'large-5.pdf', pages: 120, lines: 2000, marks: 250 },
];
