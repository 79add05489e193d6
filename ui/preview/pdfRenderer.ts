// The PDF renderer as the preview uses it. Parsing runs in the renderer's worker, so a heavy
// sheet never stalls the window; drawing stays on the pane's canvases.
import { getDocument, GlobalWorkerOptions, RenderingCancelledException } from 'pdfjs-dist';
import type { PDFDocumentProxy, PDFPageProxy, RenderTask } from 'pdfjs-dist';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

export type { PDFDocumentProxy as OpenPdf, PDFPageProxy as PdfPage, RenderTask };

GlobalWorkerOptions.workerSrc = workerUrl;

export const RENDERER_FOLDERS = {
  wasmUrl: '/folvane/wasm/',
  cMapUrl: '/folvane/cmaps/',
  cMapPacked: true,
  standardFontDataUrl: '/folvane/standard_fonts/',
} as const;

// An image larger than this is scaled down in the worker rather than handed whole to the page's
// thread, where drawing a 400 DPI A0 scan (248 million pixels) stalls the window for 0.4 s.
// It is still far larger than any page bitmap (MAX_CANVAS_SIDE squared is 16.8 million).
const CANVAS_MAX_AREA_IN_BYTES = 128 * 1024 * 1024 * 4;

/** The task of opening a PDF; its bytes are handed to the worker, so the caller's copy goes empty. */
export function openPdf(bytes: Uint8Array) {
  return getDocument({ data: bytes, ...RENDERER_FOLDERS, canvasMaxAreaInBytes: CANVAS_MAX_AREA_IN_BYTES });
}

export function isRenderCancellation(err: unknown): boolean {
  return err instanceof RenderingCancelledException || (err as { name?: unknown })?.name === 'RenderingCancelledException';
}
