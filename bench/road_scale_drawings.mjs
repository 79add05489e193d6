// Writes COUNT small drawings into FOLDER for bench/road_scale.sh, each its own sheet: the
// number, title and project vary, as do the page's size and turn, so no two files are alike.
// With KB, each also carries that many kilobytes of incompressible data (as a scan would),
// so that copies large enough to be handled as large files can be followed.
//   node bench/road_scale_drawings.mjs FOLDER COUNT [KB]
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { PDFDocument, PDFName, StandardFonts, degrees, rgb } from '../ui/node_modules/pdf-lib/cjs/index.js';

const [folder, countText, kbText = '0'] = process.argv.slice(2);
const padding = Number(kbText) * 1024;
const count = Number(countText);
if (!folder || !Number.isInteger(count) || count < 1) {
  console.error('usage: node bench/road_scale_drawings.mjs FOLDER COUNT');
  process.exit(2);
}

const disciplines = ['A', 'S', 'M', 'E', 'P', 'C', 'L', 'FP'];
const titles = ['FLOOR PLAN', 'ROOF PLAN', 'FOUNDATION PLAN', 'ELEVATIONS', 'SECTIONS', 'DETAILS', 'REFLECTED CEILING PLAN', 'SITE PLAN', 'SCHEDULES', 'RISER DIAGRAM'];
const projects = ['HARBOR VIEW CLINIC', 'NORTH YARD DEPOT', 'ELM STREET LIBRARY', 'RIVERSIDE SCHOOL'];
// Tabloid, ARCH C and ARCH D, in points.
const sizes = [[1224, 792], [1728, 1296], [2592, 1728]];

await mkdir(folder, { recursive: true });
for (let i = 0; i < count; i++) {
  const pdf = await PDFDocument.create();
  pdf.setCreationDate(new Date('2026-01-01T00:00:00Z'));
  pdf.setModificationDate(new Date('2026-01-01T00:00:00Z'));
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  const bold = await pdf.embedFont(StandardFonts.HelveticaBold);
  const [w, h] = sizes[i % sizes.length];
  const page = pdf.addPage([w, h]);
  const number = `${disciplines[i % disciplines.length]}-${100 + Math.floor(i / disciplines.length)}`;
  const title = `${titles[(i * 7) % titles.length]} - LEVEL ${1 + (i % 9)}`;
  page.drawRectangle({ x: 24, y: 24, width: w - 48, height: h - 48, borderWidth: 2, borderColor: rgb(0, 0, 0) });
  page.drawRectangle({ x: w - 264, y: 24, width: 240, height: 120, borderWidth: 1, borderColor: rgb(0, 0, 0) });
  page.drawText('GENERAL NOTES', { x: 48, y: h - 62, size: 14, font: bold });
  for (let n = 0; n < 1 + (i % 6); n++) {
    page.drawText(`${n + 1}. NOTE ${i}-${n}: VERIFY ALL DIMENSIONS IN FIELD.`, { x: 48, y: h - 84 - 16 * n, size: 10, font });
  }
  // Some linework, more on some sheets than others.
  for (let n = 0; n < 4 + (i % 23); n++) {
    const y = 200 + ((n * 37 + i) % (h - 400));
    page.drawLine({ start: { x: 80, y }, end: { x: w - 300, y: y + (n % 3) * 20 }, thickness: 1 + (n % 2) });
  }
  page.drawText(projects[i % projects.length], { x: w - 252, y: 124, size: 10, font });
  page.drawText(title, { x: w - 252, y: 70, size: 12, font: bold });
  page.drawText(number, { x: w - 140, y: 36, size: 24, font: bold });
  if (i % 17 === 5) page.setRotation(degrees(90));
  if (padding > 0) pdf.catalog.set(PDFName.of('ScanData'), pdf.context.register(pdf.context.stream(randomBytes(padding))));
  await writeFile(join(folder, `drawing-${String(i + 1).padStart(5, '0')}.pdf`), await pdf.save({ useObjectStreams: false }));
}
