// Where a text line's polygon lands on the drawn page. OCR coordinates are in the frame of
// the page with its own rotation applied; only the user's rotation is added here.
import type { OcrPage } from '../service/wireRecords';

/** Fewer numbers than four corners make no shape. */
export const MIN_POLYGON_NUMBERS = 8;

/**
 * The shape's points as an SVG `points` list ("x,y x,y …") in the drawn page's CSS pixels,
 * or null for a polygon too short to draw.
 */
export function polygonPoints(
  polygon: readonly number[],
  page: Pick<OcrPage, 'width' | 'height'>,
  rotation: number,
  canvasWidth: number,
  canvasHeight: number,
): string | null {
  if (polygon.length < MIN_POLYGON_NUMBERS) return null;
  const r = ((Math.round(rotation) % 360) + 360) % 360;
  const W = page.width;
  const H = page.height;
  const sideways = r === 90 || r === 270;
  const frameW = sideways ? H : W;
  const frameH = sideways ? W : H;
  const sx = canvasWidth / frameW;
  const sy = canvasHeight / frameH;
  const out: string[] = [];
  for (let i = 0; i + 1 < polygon.length; i += 2) {
    const x = polygon[i];
    const y = polygon[i + 1];
    let tx = x;
    let ty = y;
    if (r === 90) {
      tx = H - y;
      ty = x;
    } else if (r === 180) {
      tx = W - x;
      ty = H - y;
    } else if (r === 270) {
      tx = y;
      ty = W - x;
    }
    out.push(`${tx * sx},${ty * sy}`);
  }
  return out.join(' ');
}
