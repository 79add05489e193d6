// One loop asks the service about every file in progress in a single call, 1500 ms after the
// previous poll ended, for at most six minutes per file; final answers are applied in order.
import { fillMetadataFromExtraction } from '../output/fillMetadataFromExtraction';
import { rotationFromPageAngle } from '../output/rotation';
import { api, ApiException, type DocumentInfo, type DocumentStatus, type OcrResult } from '../service/api';
import { readOcrCache, writeOcrCache } from '../store/ocrCache';
import type { FileEntry, StoreContext } from './fileStoreState';

export const POLL_INTERVAL_MS = 1500;
export const POLL_DEADLINE_MS = 360_000;
export const AUTO_ACCEPT_THRESHOLD = 0.8;
export const PROCESSING_FAILED = 'Processing failed';
/** A document whose bytes the service never received, after its polling time ran out. */
export const UPLOAD_UNFINISHED = 'The upload did not finish';
/** A document the service answers about no more (forgotten, or never stored). */
export const DOCUMENT_FORGOTTEN = 'The service no longer has this file';

/** The service's own word for a document still waiting for its bytes. */
const AWAITING_BYTES = 'uploading';

/** The single-document answer in the status list's shape. */
function statusOf(info: DocumentInfo): DocumentStatus {
  return {
    documentId: info.documentId,
    status: info.status,
    processingStage: info.processingStage ?? null,
    pages: typeof info.pages === 'number' ? info.pages : null,
    sheetNumber: info.sheetNumber ?? null,
    sheetTitle: info.sheetTitle ?? null,
    extractionConfidence: info.extractionConfidence ?? null,
    extractionMethod: info.extractionMethod ?? null,
    reportedAt: info.reportedAt ?? null,
    refundedAt: info.refundedAt ?? null,
    ...(info.error ? { error: info.error } : {}),
  };
}

/** What the service says of one document now; null when it no longer knows it (404). */
export async function askAboutDocument(documentId: string): Promise<DocumentStatus | null> {
  try {
    return statusOf(await api.getDocument(documentId));
  } catch (err) {
    if (err instanceof ApiException && err.status === 404) return null;
    throw err;
  }
}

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
  // Files whose latest answer said the service still waits for their bytes.
  const awaitingBytes = new Set<string>();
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
      for (const id of [...awaitingBytes]) if (!stillCandidates.has(id)) awaitingBytes.delete(id);
      // A file this program counts as sent (its upload was cut short by a quit) whose bytes
      // the service still waits for when its time runs out never will be processed.
      for (const file of found) {
        if (due.includes(file)) continue;
        if (file.status === 'processing' && awaitingBytes.has(file.id)) {
          await failFile(file.id, file.document_id as string, UPLOAD_UNFINISHED);
        } else if (!file.polling_ended) {
          // Its status stays as the service last told it; the row offers a retry.
          ctx.patchInMemory(file.id, { polling_ended: true });
        }
      }
      if (due.length === 0) return;

      try {
        const fileByDocument = new Map(due.map((f) => [f.document_id as string, f.id]));
        const answers = await api.getDocumentStatuses([...fileByDocument.keys()]);
        const finals: Array<[string, DocumentStatus]> = [];
        const stages = new Map<string, DocumentStatus>();
        const sort = (id: string, answer: DocumentStatus) => {
          if (answer.status === AWAITING_BYTES) awaitingBytes.add(id);
          else awaitingBytes.delete(id);
          if (answer.status === 'completed' || answer.status === 'failed') finals.push([id, answer]);
          else stages.set(id, answer);
        };
        const answered = new Set<string>();
        for (const answer of answers) {
          const id = fileByDocument.get(answer.documentId);
          if (id === undefined) continue;
          answered.add(answer.documentId);
          sort(id, answer);
        }
        // A document left out of the answer is asked about alone: a 404 there means the
        // service has forgotten it, and the file would otherwise stay in progress for good.
        // One still sending its bytes in this run learns that from its own upload.
        for (const file of due) {
          const documentId = file.document_id as string;
          if (answered.has(documentId) || file.status === 'uploading') continue;
          const alone = await askAboutDocument(documentId);
          if (alone) sort(file.id, alone);
          else await failFile(file.id, documentId, DOCUMENT_FORGOTTEN);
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

  /** Ends a file in progress as failed with the text given, if it still has that document. */
  async function failFile(id: string, documentId: string, error: string): Promise<void> {
    awaitingBytes.delete(id);
    await ctx.enqueueFile(id, async () => {
      const entry = ctx.get().files.find((f) => f.id === id);
      if (!entry || entry.document_id !== documentId || !isPollCandidate(entry)) return;
      await ctx.writeFile(id, { status: 'failed', processing_stage: null, error });
    });
  }

  /** An answer about a document the file no longer has (it was retried) is not its answer. */
  const answersFile = (file: FileEntry | undefined, answer: DocumentStatus): file is FileEntry =>
    file !== undefined && file.document_id === answer.documentId;

  /** Stage changes of one poll in one state change; the entries keep their effective fields. */
  function updateStages(stages: Map<string, DocumentStatus>): void {
    ctx.quietly(() =>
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
      }),
    );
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
