// The OCR page the overlay draws, read defensively: the text comes from the network or from
// the local cache, and a record of the wrong shape must not break the preview's render.
import type { OcrLine, OcrPage } from '../service/wireRecords';

const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** A line is readable when its text is text and its polygon, if any, a list of finite numbers. */
function readLine(value: unknown): OcrLine | null {
  if (typeof value !== 'object' || value === null) return null;
  const { polygon, content } = value as { polygon?: unknown; content?: unknown };
  if (typeof content !== 'string') return null;
  // A line without a polygon is simply not drawn.
  if (polygon === undefined || polygon === null) return { polygon: [], content };
  if (!Array.isArray(polygon) || !polygon.every(isFiniteNumber)) return null;
  return { polygon, content };
}

function readPage(value: unknown): OcrPage | null {
  if (typeof value !== 'object' || value === null) return null;
  const page = value as Partial<Record<keyof OcrPage, unknown>>;
  const { width, height, lines } = page;
  if (!isFiniteNumber(width) || !isFiniteNumber(height) || width <= 0 || height <= 0) return null;
  if (!Array.isArray(lines)) return null;
  const read: OcrLine[] = [];
  for (const line of lines) {
    const ok = readLine(line);
    if (!ok) return null;
    read.push(ok);
  }
  return {
    pageNumber: page.pageNumber as number,
    width,
    height,
    angle: isFiniteNumber(page.angle) ? page.angle : 0,
    lines: read,
  };
}

/**
 * The first page of the OCR text with this page number, or null: none, no such page, or a
 * page of a shape the overlay cannot draw (which counts as no page at all).
 */
export function ocrPageFor(result: unknown, pageNumber: number): OcrPage | null {
  if (typeof result !== 'object' || result === null) return null;
  const pages = (result as { pages?: unknown }).pages;
  if (!Array.isArray(pages)) return null;
  const found = pages.find(
    (p: unknown) => typeof p === 'object' && p !== null && (p as { pageNumber?: unknown }).pageNumber === pageNumber,
  );
  return found === undefined ? null : readPage(found);
}
