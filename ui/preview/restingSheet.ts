// The preview's open sheet. While its drawing stands and nothing is drawn, a light sheet lets
// the renderer go: each open document has a worker of its own, whose script engine and parsed
// pages hold 10-20 MB the user does not see. The next drawing (a zoom, a turn, another page)
// opens it again from a copy of its bytes, which for a light sheet costs the worker's start,
// about a tenth of a second. A heavy sheet, or one slow to draw, stays open: a redraw after a
// rest would wait for its parsing and its images' decoding again.
import { openPdf, type OpenPdf, type PdfPage } from './pdfRenderer';

/** Sheets up to this size keep a copy of their bytes to open again; larger ones stay open. */
export const REOPEN_MAX_BYTES = 4 * 1024 * 1024;
/** A sheet whose first page took longer than this to draw stays open. */
export const REST_MAX_DRAW_MS = 150;
/** A sheet that took longer than this to open again stays open from then on. */
export const REOPEN_MAX_MS = 500;
/** How long a drawn sheet waits for its next drawing before it lets the renderer go. */
export const REST_MS = 1000;

export interface RestingSheet {
  readonly numPages: number;
  /** The page, from the renderer opened again if the sheet was resting. */
  getPage(pageNumber: number): Promise<PdfPage>;
  /** Its drawing stands: the renderer may go if no drawing comes within the rest time. */
  rest(): void;
  destroy(): void;
}

export type PdfOpener = (bytes: Uint8Array) => { promise: Promise<OpenPdf>; destroy(): Promise<void> };

/** Opens the sheet; its bytes are handed to the renderer, so the caller's copy goes empty. */
export function openSheet(
  bytes: Uint8Array,
  open: PdfOpener = openPdf,
  now: () => number = () => performance.now(),
): { promise: Promise<RestingSheet>; cancel(): void } {
  // Copied before the renderer takes the bytes over.
  let copy: Uint8Array | null = bytes.length <= REOPEN_MAX_BYTES ? bytes.slice() : null;
  const first = open(bytes);
  let doc: OpenPdf | null = null;
  let opening: Promise<OpenPdf> | null = null;
  let openingTask: ReturnType<PdfOpener> | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let destroyed = false;
  // The first rest measures the first page's drawing, from the page asked.
  let firstRest = true;
  let pageAskedAt = now();

  const keepOpen = () => {
    copy = null;
  };

  function reopen(): Promise<OpenPdf> {
    const bytesAgain = copy;
    if (!bytesAgain) return Promise.reject(new Error('The sheet can no longer be opened'));
    const began = now();
    const task = open(bytesAgain.slice());
    openingTask = task;
    const promise = task.promise.then(
      (opened) => {
        if (openingTask === task) openingTask = null;
        opening = null;
        if (destroyed) {
          void task.destroy();
          throw new Error('The sheet was closed');
        }
        if (now() - began > REOPEN_MAX_MS) keepOpen();
        doc = opened;
        return opened;
      },
      (err: unknown) => {
        if (openingTask === task) openingTask = null;
        opening = null;
        throw err;
      },
    );
    opening = promise;
    return promise;
  }

  function release(): void {
    timer = undefined;
    if (destroyed || !doc || !copy) return;
    const resting = doc;
    doc = null;
    void resting.destroy();
  }

  const sheet = (opened: OpenPdf): RestingSheet => ({
    numPages: opened.numPages,
    async getPage(pageNumber) {
      clearTimeout(timer);
      timer = undefined;
      if (destroyed) throw new Error('The sheet was closed');
      pageAskedAt = now();
      const current = doc ?? (await (opening ?? reopen()));
      return current.getPage(pageNumber);
    },
    rest() {
      clearTimeout(timer);
      timer = undefined;
      if (firstRest) {
        firstRest = false;
        if (now() - pageAskedAt > REST_MAX_DRAW_MS) keepOpen();
      }
      if (!destroyed && doc && copy) timer = setTimeout(release, REST_MS);
    },
    destroy() {
      destroyed = true;
      clearTimeout(timer);
      timer = undefined;
      copy = null;
      void doc?.destroy();
      doc = null;
      void openingTask?.destroy();
      openingTask = null;
    },
  });

  return {
    promise: first.promise.then((opened) => {
      doc = opened;
      return sheet(opened);
    }),
    cancel: () => {
      copy = null;
      void first.destroy();
    },
  };
}
