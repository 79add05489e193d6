// OCR answers made from a PDF's own text layer: one line per text run, its outline as a
// four-corner polygon in the displayed page's frame (page rotation applied, origin top-left,
// y downwards), and the angle at which most of the page's text runs.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const pdfjsRoot = join(dirname(fileURLToPath(import.meta.url)), '../../ui/node_modules/pdfjs-dist');
const pdfjs = await import(join(pdfjsRoot, 'legacy/build/pdf.mjs'));

const round = (n) => Math.round(n * 100) / 100;

function lineOf(item, viewport) {
  const [a, b, , , e, f] = item.transform;
  const scale = Math.hypot(a, b) || 1;
  const [ux, uy] = [a / scale, b / scale];
  const [vx, vy] = [-uy, ux];
  const w = item.width;
  const h = item.height || scale;
  // Baseline start and end, then the same raised by the run's height (PDF space, y up).
  const corners = [
    [e + vx * h, f + vy * h],
    [e + ux * w + vx * h, f + uy * w + vy * h],
    [e + ux * w, f + uy * w],
    [e, f],
  ].map(([x, y]) => viewport.convertToViewportPoint(x, y));
  const [bl, br] = [corners[3], corners[2]];
  const angle = (Math.atan2(br[1] - bl[1], br[0] - bl[0]) * 180) / Math.PI;
  return { polygon: corners.flat().map(round), content: item.str.trim(), angle };
}

/** The angle carrying the most characters, to the nearest degree, in (-180, 180]. */
function pageAngle(lines) {
  const weight = new Map();
  for (const l of lines) {
    let a = Math.round(l.angle);
    if (a <= -180) a += 360;
    weight.set(a, (weight.get(a) ?? 0) + l.content.length);
  }
  let best = 0;
  let bestWeight = -1;
  for (const [a, w] of weight) if (w > bestWeight) [best, bestWeight] = [a, w];
  return best === 0 ? 0 : best;
}

/** True when the bytes begin like a PDF file (readers allow some bytes before the marker). */
export function looksLikePdf(bytes) {
  return bytes.subarray(0, 1024).includes('%PDF-');
}

/** { pageCount, ocr: { pages: [{ pageNumber, width, height, angle, lines }] } } */
export async function readTextLayer(bytes) {
  const doc = await pdfjs.getDocument({
    data: new Uint8Array(bytes),
    verbosity: 0,
    isEvalSupported: false,
    disableFontFace: true,
    standardFontDataUrl: join(pdfjsRoot, 'standard_fonts') + '/',
  }).promise;
  try {
    const pages = [];
    for (let n = 1; n <= doc.numPages; n++) {
      const page = await doc.getPage(n);
      const viewport = page.getViewport({ scale: 1 });
      const content = await page.getTextContent();
      const measured = content.items.filter((i) => typeof i.str === 'string' && i.str.trim()).map((i) => lineOf(i, viewport));
      pages.push({
        pageNumber: n,
        width: round(viewport.width),
        height: round(viewport.height),
        angle: pageAngle(measured),
        lines: measured.map(({ polygon, content: text }) => ({ polygon, content: text })),
      });
    }
    return { pageCount: doc.numPages, ocr: { pages } };
  } finally {
    await doc.destroy();
  }
}
