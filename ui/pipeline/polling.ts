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
  let disposed = false;

  const candidates = () => ctx.get().files.filter(isPollCandidate);
  const later = () => {
    if (!disposed) pending = setTimeout(pollStatuses, POLL_INTERVAL_MS);
  };

  function schedulePolling(confirmed?: string): void {
    const now = Date.now();
    const found = candidates();
    for (const file of found) {
      // A file still sending its bytes is polled without a deadline; its six minutes start
      // when its upload is confirmed, afresh for a retried one.
      if (file.id === confirmed) deadlines.set(file.id, now + POLL_DEADLINE_MS);
      else if (file.status !== 'uploading' && !deadlines.has(file.id)) deadlines.set(file.id, now + POLL_DEADLINE_MS);
    }
    if (pending === null && !running && found.length > 0) later();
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
        const stages = new Map<string, DocumentStatus>();
        for (const answer of answers) {
          const id = fileByDocument.get(answer.documentId);
          if (id === undefined) continue;
          if (answer.status === 'completed' || answer.status === 'failed') finals.push([id, answer]);
          else stages.set(id, answer);
        }
        if (stages.size > 0) updateStages(stages);
        for (const [id, answer] of finals) await applyFinalStatus(id, answer);
      } catch (err) {
        console.error('[poll] batch status error:', err);
      }
      later();
    } finally {
      running = false;
    }
  }

  /** An answer about a document the file no longer has (it was retried) is not its answer. */
  const answersFile = (file: FileEntry | undefined, answer: DocumentStatus): file is FileEntry =>
    file !== undefined && file.document_id === answer.documentId;

  /** Stage changes of one poll in one state change; the entries keep their effective fields. */
  function updateStages(stages: Map<string, DocumentStatus>): void {
    ctx.set((state) => {
      let changed = false;
      const files = state.files.map((f) => {
        const answer = stages.get(f.id);
        if (!answer || !answersFile(f, answer)) return f;
        const stage = answer.processingStage ?? null;
        if (f.processing_stage === stage) return f;
        changed = true;
        return { ...f, processing_stage: stage };
      });
      return changed ? { files } : state;
    });
  }

  async function applyFinalStatus(id: string, answer: DocumentStatus): Promise<void> {
    const { get } = ctx;
    const current = () => get().files.find((f) => f.id === id);
    // On the file's queue: after any edit the user made before it, on the fields as that edit
    // left them. Status and merged fields land in one write and one state change, so nothing
    // ever sees the file completed with its fields still empty.
    const extracted = await ctx.enqueueFile(id, async () => {
      const entry = current();
      if (!answersFile(entry, answer)) return false;
      if (answer.status === 'failed') {
        await ctx.writeFile(id, { status: 'failed', processing_stage: null, error: answer.error || PROCESSING_FAILED });
        return false;
      }
      if (!answer.extractionMethod) {
        await ctx.writeFile(id, {
          status: 'completed',
          pages: answer.pages ?? null,
          processing_stage: answer.processingStage ?? null,
        });
        return false;
      }
      const filled = fillMetadataFromExtraction(entry.metadata ?? {}, answer);
      await ctx.writeFile(id, {
        status: 'completed',
        pages: answer.pages ?? null,
        extraction_confidence: answer.extractionConfidence ?? null,
        extraction_method: answer.extractionMethod,
        metadata: filled.metadata,
        auto_fields: filled.autoFields,
        processing_stage: null,
      });
      return true;
    });
    if (!extracted) return;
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
      if (rotation === 0) return;
      // The user may have turned the file while the answer was on its way.
      await ctx.enqueueFile(id, async () => {
        if (undecided()?.document_id === documentId) await ctx.writeFile(id, { rotation });
      });
    } catch (err) {
      console.warn('[auto-rotate] seed skipped:', err);
    }
  }

  function dispose(): void {
    disposed = true;
    if (pending !== null) clearTimeout(pending);
    pending = null;
  }

  return { schedulePolling, pollStatuses, applyFinalStatus, seedRotation, dispose };
}
