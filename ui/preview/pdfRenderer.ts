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

/** The task of opening a PDF; its bytes are handed to the worker, so the caller's copy goes empty. */
export function openPdf(bytes: Uint8Array) {
  return getDocument({ data: bytes, ...RENDERER_FOLDERS });
}

export function isRenderCancellation(err: unknown): boolean {
  return err instanceof RenderingCancelledException || (err as { name?: unknown })?.name === 'RenderingCancelledException';
}
