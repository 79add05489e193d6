import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OpenPdf } from './pdfRenderer';
import { openSheet, REOPEN_MAX_BYTES, REOPEN_MAX_MS, REST_MAX_DRAW_MS, REST_MS, type PdfOpener } from './restingSheet';

/** A renderer stand-in: each open is a document of its own, answered at once or when told. */
function renderer({ held = false } = {}) {
  const docs: Array<{ bytes: number[]; destroyed: boolean; pagesAsked: number[] }> = [];
  const waiting: Array<() => void> = [];
  const open: PdfOpener = (bytes) => {
    const entry = { bytes: [...bytes], destroyed: false, pagesAsked: [] as number[] };
    // Handed over, as the renderer's worker takes them.
    bytes.fill(0);
    docs.push(entry);
    const doc = {
      numPages: 3,
      getPage: async (n: number) => {
        if (entry.destroyed) throw new Error('Transport destroyed');
        entry.pagesAsked.push(n);
        return { pageNumber: n } as never;
      },
      destroy: async () => void (entry.destroyed = true),
    } as unknown as OpenPdf;
    const promise = held ? new Promise<OpenPdf>((resolve) => waiting.push(() => resolve(doc))) : Promise.resolve(doc);
    return { promise, destroy: async () => void (entry.destroyed = true) };
  };
  return { docs, open, answer: () => waiting.shift()?.() };
}

describe('openSheet', () => {
  let clock = 0;
  const now = () => clock;
  beforeEach(() => {
    vi.useFakeTimers();
    clock = 0;
  });
  afterEach(() => void vi.useRealTimers());

  /** A light sheet opened and left past its rest time, its renderer let go; its next opening waits to be answered. */
  async function restedSheet() {
    const r = renderer({ held: true });
    const opening = openSheet(new Uint8Array([1]), r.open, now);
    r.answer();
    const sheet = await opening.promise;
    sheet.rest();
    vi.advanceTimersByTime(REST_MS);
    return { r, sheet };
  }

  it('lets a light sheet’s renderer go after the rest time and opens it again, from the same bytes, for the next page', async () => {
    const r = renderer();
    const bytes = new Uint8Array([1, 2, 3]);
    const sheet = await openSheet(bytes, r.open, now).promise;
    expect(bytes).toEqual(new Uint8Array([0, 0, 0]));
    await sheet.getPage(1);
    sheet.rest();
    vi.advanceTimersByTime(REST_MS - 1);
    expect(r.docs[0].destroyed).toBe(false);
    vi.advanceTimersByTime(1);
    expect(r.docs[0].destroyed).toBe(true);

    expect(await sheet.getPage(2)).toEqual({ pageNumber: 2 });
    expect(r.docs).toHaveLength(2);
    expect(r.docs[1].bytes).toEqual([1, 2, 3]);
    expect(r.docs[1].pagesAsked).toEqual([2]);
    expect(sheet.numPages).toBe(3);
  });

  it('keeps the renderer while drawings come sooner than the rest time', async () => {
    const r = renderer();
    const sheet = await openSheet(new Uint8Array([1]), r.open, now).promise;
    for (let n = 0; n < 5; n++) {
      sheet.rest();
      vi.advanceTimersByTime(REST_MS - 1);
      await sheet.getPage(1);
    }
    vi.advanceTimersByTime(REST_MS * 2);
    expect(r.docs).toHaveLength(1);
    expect(r.docs[0].destroyed).toBe(false);
  });

  it('two pages asked at once of a resting sheet open it once', async () => {
    const { r, sheet } = await restedSheet();
    const both = Promise.all([sheet.getPage(1), sheet.getPage(3)]);
    r.answer();
    expect(await both).toEqual([{ pageNumber: 1 }, { pageNumber: 3 }]);
    expect(r.docs).toHaveLength(2);
  });

  it.each([
    ['a heavy sheet', REOPEN_MAX_BYTES + 1, 0, 0],
    ['a sheet slow to draw its first page', 10, 0, REST_MAX_DRAW_MS + 1],
  ])('%s stays open', async (_, size, toOpen, toDraw) => {
    const r = renderer();
    const opening = openSheet(new Uint8Array(size), r.open, now);
    clock += toOpen;
    const sheet = await opening.promise;
    await sheet.getPage(1);
    clock += toDraw;
    sheet.rest();
    vi.advanceTimersByTime(REST_MS * 10);
    await sheet.getPage(1);
    expect(r.docs.map((d) => d.destroyed)).toEqual([false]);
  });

  it('counts the first drawing only, not the opening, which pays the worker’s start every time', async () => {
    const r = renderer();
    const opening = openSheet(new Uint8Array([1]), r.open, now);
    clock += REOPEN_MAX_MS * 2;
    const sheet = await opening.promise;
    await sheet.getPage(1);
    clock += REST_MAX_DRAW_MS;
    sheet.rest();
    vi.advanceTimersByTime(REST_MS);
    expect(r.docs[0].destroyed).toBe(true);
  });

  it('a sheet slow to open again stays open from then on', async () => {
    const { r, sheet } = await restedSheet();
    const page = sheet.getPage(1);
    clock += REOPEN_MAX_MS + 1;
    r.answer();
    await page;
    sheet.rest();
    vi.advanceTimersByTime(REST_MS * 10);
    expect(r.docs.map((d) => d.destroyed)).toEqual([true, false]);
  });

  it('closed while it opens again, it lets that renderer go and answers no page', async () => {
    const { r, sheet } = await restedSheet();
    const page = sheet.getPage(1);
    sheet.destroy();
    r.answer();
    await expect(page).rejects.toThrow();
    expect(r.docs.map((d) => d.destroyed)).toEqual([true, true]);
    // Nothing is opened after the close.
    await expect(sheet.getPage(1)).rejects.toThrow();
    expect(r.docs).toHaveLength(2);
  });
});
