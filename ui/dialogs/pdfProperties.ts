// The properties a PDF carries about itself, for the file info dialog; read with the same
// renderer and the same byte sources as the preview.
import { useEffect, useState } from 'react';
import { readLocalSheet } from '../preview/sheetBytes';

export interface PdfProperties {
  formatVersion?: string;
  producer?: string;
  creator?: string;
  /** PDF date texts, as the document writes them. */
  created?: string;
  modified?: string;
  title?: string;
  author?: string;
  /** The first page at scale 1 after its own rotation, in points. */
  pageWidth?: number;
  pageHeight?: number;
}

export type PdfPropertiesReader = (localPath: string) => Promise<PdfProperties>;

const text = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);

/** Fails for a file that is gone, unreadable or not a PDF. */
export const readPdfProperties: PdfPropertiesReader = async (localPath) => {
  const bytes = await readLocalSheet(localPath);
  if (!bytes) throw new Error('No PDF at this path');
  const { openPdf } = await import('../preview/pdfRenderer');
  const task = openPdf(bytes);
  try {
    const pdf = await task.promise;
    const { info } = await pdf.getMetadata();
    const page = await pdf.getPage(1);
    const { width, height } = page.getViewport({ scale: 1 });
    const i = (info ?? {}) as Record<string, unknown>;
    return {
      formatVersion: text(i.PDFFormatVersion),
      producer: text(i.Producer),
      creator: text(i.Creator),
      created: text(i.CreationDate),
      modified: text(i.ModDate),
      title: text(i.Title),
      author: text(i.Author),
      pageWidth: width,
      pageHeight: height,
    };
  } finally {
    // Releases the worker's copy whether the reading succeeded or not.
    void task.destroy();
  }
};

export interface PdfPropertiesState {
  /** null until read; empty after a failed read. */
  properties: PdfProperties | null;
  reading: boolean;
}

/**
 * The properties of the open dialog's file. A reading overtaken by closing the dialog or by
 * another file writes nothing, so it cannot show one file's properties under another's name.
 */
export function usePdfProperties(
  open: boolean,
  fileId: string | undefined,
  localPath: string | null | undefined,
  read: PdfPropertiesReader = readPdfProperties,
): PdfPropertiesState {
  const [state, setState] = useState<PdfPropertiesState>({ properties: null, reading: false });
  useEffect(() => {
    if (!open || !localPath) {
      setState({ properties: null, reading: false });
      return;
    }
    let current = true;
    setState({ properties: null, reading: true });
    read(localPath).then(
      (properties) => current && setState({ properties, reading: false }),
      () => current && setState({ properties: {}, reading: false }),
    );
    return () => {
      current = false;
    };
  }, [open, fileId, localPath, read]);
  return state;
}
