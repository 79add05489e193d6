// One loop asks the service about every file in progress in a single call, 1500 ms after the
// previous poll ended, for at most six minutes per file; final answers are applied in order.
import { fillMetadataFromExtraction } from '../output/fillMetadataFromExtraction';
import { rotationFromPageAngle } from '../output/rotation';
import { api, type DocumentStatus, type OcrResult } from '../service/api';
import { readOcrCache, writeOcrCache } from '../store/ocrCache';
import type { FileEntry, StoreContext } from './fileStoreState';

export const POLL_INTERVAL_MS = 1500;
export const POLL_DEADLINE_MS = 360_000;
export const AUTO_ACCEPT_THRESHOLD = 0.8;
export const PROCESSING_FAILED = 'Processing failed';

/** In progress at the service: granted a document and not yet finished with its extraction. */
export function isPollCandidate(file: FileEntry): boolean {
  if (!file.document_id) return false;
  return (
    file.status === 'uploading' ||
    file.status === 'processing' ||
    (file.status === 'completed' && file.extraction_method === null)
  );
}

export function createPolling(ctx: StoreContext) {
  const deadlines = new Map<string, number>();
  let pending: ReturnType<typeof setTimeout> | null = null;
  let running = false;

  const candidates = () => ctx.get().files.filter(isPollCandidate);

  function schedulePolling(): void {
    const now = Date.now();
    const found = candidates();
    for (const file of found) if (!deadlines.has(file.id)) deadlines.set(file.id, now + POLL_DEADLINE_MS);
    if (pending === null && !running && found.length > 0) pending = setTimeout(pollStatuses, POLL_INTERVAL_MS);
  }

  async function pollStatuses(): Promise<void> {
    pending = null;
    running = true;
    try {
      const now = Date.now();
      const found = candidates();
      const due = found.filter((f) => (deadlines.get(f.id) ?? Number.POSITIVE_INFINITY) > now);
      const stillCandidates = new Set(found.map((f) => f.id));
      for (const id of [...deadlines.keys()]) if (!stillCandidates.has(id)) deadlines.delete(id);
      if (due.length === 0) return;

      try {
        const fileByDocument = new Map(due.map((f) => [f.document_id as string, f.id]));
        const answers = await api.getDocumentStatuses([...fileByDocument.keys()]);
        const finals: Array<[string, DocumentStatus]> = [];
        const stages = new Map<string, string | null>();
        for (const answer of answers) {
          const id = fileByDocument.get(answer.documentId);
          if (id === undefined) continue;
          if (answer.status === 'completed' || answer.status === 'failed') finals.push([id, answer]);
          else stages.set(id, answer.processingStage ?? null);
        }
        if (stages.size > 0) updateStages(stages);
        for (const [id, answer] of finals) await applyFinalStatus(id, answer);
      } catch (err) {
        console.error('[poll] batch status error:', err);
      }
      pending = setTimeout(pollStatuses, POLL_INTERVAL_MS);
    } finally {
      running = false;
    }
  }

  /** Stage changes of one poll in one state change; the entries keep their effective fields. */
  function updateStages(stages: Map<string, string | null>): void {
    ctx.set((state) => {
      let changed = false;
      const files = state.files.map((f) => {
        if (!stages.has(f.id) || f.processing_stage === stages.get(f.id)) return f;
        changed = true;
        return { ...f, processing_stage: stages.get(f.id) ?? null };
      });
      return changed ? { files } : {};
    });
  }

  async function applyFinalStatus(id: string, answer: DocumentStatus): Promise<void> {
    const { get, patchInMemory } = ctx;
    if (!get().files.some((f) => f.id === id)) return;
    if (answer.status === 'failed') {
      await get().updateFile(id, { status: 'failed', processing_stage: null, error: answer.error || PROCESSING_FAILED });
      return;
    }
    patchInMemory(id, { processing_stage: answer.processingStage ?? null });
    if (!answer.extractionMethod) {
      await get().updateFile(id, { status: 'completed', pages: answer.pages ?? null });
      return;
    }
    await get().updateFile(id, {
      status: 'completed',
      pages: answer.pages ?? null,
      extraction_confidence: answer.extractionConfidence ?? null,
      extraction_method: answer.extractionMethod,
    });
    // After any edit the user made before it, and on the fields as that edit left them.
    await ctx.enqueueMetadata(async () => {
      const entry = get().files.find((f) => f.id === id);
      if (!entry) return;
      const filled = fillMetadataFromExtraction(entry.metadata ?? {}, answer);
      await get().updateFile(id, { metadata: filled.metadata, auto_fields: filled.autoFields });
    });
    patchInMemory(id, { processing_stage: null });
    await seedRotation(id);

    const { autoExport, autoAccept } = get();
    const confidence = answer.extractionConfidence;
    if (autoExport && autoAccept && typeof confidence === 'number' && confidence >= AUTO_ACCEPT_THRESHOLD) {
      await ctx.acceptFields(id, true);
    } else {
      get().syncAutoExport();
    }
  }

  /** The first rotation of a file, from the angle its text runs at; a decided one is kept. */
  async function seedRotation(id: string): Promise<void> {
    const undecided = () => {
      const entry = ctx.get().files.find((f) => f.id === id);
      return entry && entry.document_id && entry.rotation === null ? entry : null;
    };
    try {
      const entry = undecided();
      if (!entry) return;
      const documentId = entry.document_id as string;
      let ocr: OcrResult | null = await readOcrCache(documentId);
      if (!ocr) {
        const info = await api.getDocument(documentId);
        if (info.ocrData) {
          ocr = info.ocrData;
          await writeOcrCache(documentId, ocr);
        }
      }
      const rotation = rotationFromPageAngle(ocr?.pages?.[0]?.angle);
      // The user may have turned the file while the answer was on its way.
      if (rotation !== 0 && undecided()) await ctx.get().updateFile(id, { rotation });
    } catch (err) {
      console.warn('[auto-rotate] seed skipped:', err);
    }
  }

  return { schedulePolling, pollStatuses, applyFinalStatus, seedRotation };
}
