// Drawings for the export-stall benchmark (bench/export_stall.cpp), made on the fly so none is
// committed: forty files at the sizes of real sets, from single sheets of heavy line work to
// sets of 20-120 pages with a crowd of annotations on every page. Each starts with a title
// block the service reads its sheet number from; every fourth is drawn sideways (its first
// page's text runs downwards), so the program turns its copy.
//   node ui/bench/exportDrawings.mjs FOLDER   prints "name bytes pages" per file
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { PDFDocument, PDFName, StandardFonts, degrees, rgb } from 'pdf-lib';
import { addMarks, lineWork } from './largePdfs.mjs';

/** One drawing: a title-block sheet of `lines` strokes, then `pages - 1` marked-up sheets. */
export async function drawing({ number, title, pages, lines, marks, sideways }) {
  const doc = await PDFDocument.create();
  doc.setCreationDate(new Date('2026-01-01T00:00:00Z'));
  doc.setModificationDate(new Date('2026-01-01T00:00:00Z'));
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const bold = await doc.embedFont(StandardFonts.HelveticaBold);
  for (let p = 0; p < pages; p++) {
    const page = doc.addPage([1224, 792]);
    page.node.set(PDFName.of('Contents'), doc.context.register(doc.context.flateStream(lineWork(p + 1, lines))));
    if (p === 0) {
      // The title block drawn over the line work, in a content stream of its own.
      page.drawRectangle({ x: 24, y: 24, width: 1176, height: 744, borderWidth: 2, borderColor: rgb(0, 0, 0) });
      page.drawRectangle({ x: 960, y: 24, width: 240, height: 120, borderWidth: 1, borderColor: rgb(0, 0, 0) });
      page.drawText('GENERAL NOTES', { x: 48, y: 730, size: 14, font: bold });
      page.drawText('1. VERIFY ALL DIMENSIONS IN FIELD.', { x: 48, y: 708, size: 10, font });
      page.drawText('HARBOR VIEW CLINIC', { x: 972, y: 124, size: 10, font });
      page.drawText(title, { x: 972, y: 70, size: 12, font: bold });
      page.drawText(number, { x: 1100, y: 36, size: 24, font: bold });
      if (sideways) page.setRotation(degrees(90));
    } else {
      addMarks(doc, page, p, marks);
      if (p % 4 === 1) page.setRotation(degrees(90));
    }
  }
  return doc.save();
}

// Single sheets of 0.35-1 MB and sets of 20-120 pages up to about 3 MB, in a mix.
const KINDS = [
  { pages: 1, lines: 45000, marks: 0 },
  { pages: 1, lines: 90000, marks: 0 },
  { pages: 20, lines: 2000, marks: 150 },
  { pages: 1, lines: 60000, marks: 0 },
  { pages: 40, lines: 1500, marks: 150 },
  { pages: 1, lines: 120000, marks: 0 },
  { pages: 60, lines: 1500, marks: 200 },
  { pages: 120, lines: 2000, marks: 250 },
];
const DISCIPLINES = ['A', 'S', 'M', 'E'];
const TITLES = ['FLOOR PLAN', 'FOUNDATION PLAN', 'ROOF PLAN', 'SECTIONS', 'DETAILS'];

/** The benchmark's forty drawings: { name, number, ...kind }. */
export const EXPORT_DRAWINGS = Array.from({ length: 40 }, (_, i) => {
  const number = `${DISCIPLINES[i % 4]}-${101 + i}`;
  return {
    name: `drawing-${String(i + 1).padStart(2, '0')}.pdf`,
    number,
    title: `${TITLES[i % TITLES.length]} - LEVEL ${1 + (i % 3)}`,
    sideways: i % 4 === 3,
    ...KINDS[i % KINDS.length],
  };
});

if (process.argv[1] && import.meta.url === `file://${process.argv[1]}`) {
  const folder = process.argv[2];
  if (!folder) {
    console.error('usage: node ui/bench/exportDrawings.mjs FOLDER');
    process.exit(2);
  }
  for (const spec of EXPORT_DRAWINGS) {
    const bytes = await drawing(spec);
    await writeFile(join(folder, spec.name), bytes);
    console.log(`${spec.name} ${bytes.length} ${spec.pages}`);
  }
}
