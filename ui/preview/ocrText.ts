// The OCR text of the viewed document: the local cache first, then the service, which is
// asked at most once while the cache holds the document.
import { useEffect, useState } from 'react';
import { api } from '../service/api';
import type { OcrResult } from '../service/wireRecords';
import { readOcrCache, writeOcrCache } from '../store/ocrCache';

export interface OcrSources {
  readCache(documentId: string): Promise<OcrResult | null>;
  writeCache(documentId: string, result: OcrResult): Promise<void>;
  getDocument(documentId: string): Promise<{ ocrData?: OcrResult }>;
}

export interface OcrText {
  result: OcrResult | null;
  /** The cache or the service failed: capture cannot offer the text lines. */
  failed: boolean;
}

export const NO_OCR_TEXT: OcrText = { result: null, failed: false };

const defaultSources: OcrSources = {
  readCache: readOcrCache,
  writeCache: writeOcrCache,
  getDocument: (id) => api.getDocument(id),
};

/**
 * Loads the text of one document. Answers null once `stale` says a newer load took over:
 * such a load sets nothing and writes nothing to the cache.
 */
export async function loadOcrText(documentId: string, sources: OcrSources, stale: () => boolean): Promise<OcrText | null> {
  let result: OcrResult | null;
  try {
    result = await sources.readCache(documentId);
    if (stale()) return null;
    if (result) return { result, failed: false };
    const info = await sources.getDocument(documentId);
    if (stale()) return null;
    result = info.ocrData ?? null;
  } catch (err) {
    if (stale()) return null;
    console.warn('OCR load failed:', err);
    return { result: null, failed: true };
  }
  if (!result) return NO_OCR_TEXT;
  try {
    await sources.writeCache(documentId, result);
  } catch (err) {
    // The text is in hand; only the next view will have to ask the service again.
    console.warn('OCR load failed:', err);
  }
  return stale() ? null : { result, failed: false };
}

/** Reloads whenever the document or its status changes; only a completed document has text. */
export function useOcrText(documentId: string | undefined, status: string | undefined, sources = defaultSources): OcrText {
  const [text, setText] = useState<OcrText>(NO_OCR_TEXT);
  useEffect(() => {
    setText(NO_OCR_TEXT);
    if (!documentId || status !== 'completed') return;
    let stale = false;
    void loadOcrText(documentId, sources, () => stale).then((loaded) => {
      if (loaded && !stale) setText(loaded);
    });
    return () => {
      stale = true;
    };
  }, [documentId, status, sources]);
  return text;
}
