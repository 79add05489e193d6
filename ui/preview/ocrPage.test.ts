import { describe, expect, it } from 'vitest';
import { ocrPageFor } from './ocrPage';

const line = { polygon: [0, 0, 1, 0, 1, 1, 0, 1], content: 'A-101' };
const page = (over: Record<string, unknown> = {}) => ({ pageNumber: 1, width: 100, height: 50, angle: 0, lines: [line], ...over });

describe('ocrPageFor', () => {
  it('gives the first page with the page number', () => {
    const result = { pages: [page({ pageNumber: 2, width: 7 }), page({ width: 8 }), page({ width: 9 })] };
    expect(ocrPageFor(result, 1)?.width).toBe(8);
    expect(ocrPageFor(result, 2)?.width).toBe(7);
    expect(ocrPageFor(result, 3)).toBeNull();
  });

  it('keeps a line without a polygon, which is simply not drawn', () => {
    const read = ocrPageFor({ pages: [page({ lines: [{ content: 'x' }, line] })] }, 1);
    expect(read?.lines).toEqual([{ polygon: [], content: 'x' }, line]);
  });

  it.each([
    ['no result', null],
    ['pages that are not a list', { pages: { 0: page() } }],
    ['lines that are not a list', { pages: [page({ lines: 'A-101' })] }],
    ['a width of 0', { pages: [page({ width: 0 })] }],
    ['a negative height', { pages: [page({ height: -5 })] }],
    ['a width that is not a number', { pages: [page({ width: '100' })] }],
    ['an infinite height', { pages: [page({ height: Infinity })] }],
    ['a polygon with NaN', { pages: [page({ lines: [{ polygon: [0, 0, NaN, 0, 1, 1, 0, 1], content: 'x' }] })] }],
    ['a polygon that is not a list', { pages: [page({ lines: [{ polygon: '0,0', content: 'x' }] })] }],
    ['text that is not text', { pages: [page({ lines: [{ polygon: line.polygon, content: 42 }] })] }],
    ['a line that is not a record', { pages: [page({ lines: [null] })] }],
  ])('counts %s as no page', (_, result) => {
    expect(ocrPageFor(result, 1)).toBeNull();
  });
});
