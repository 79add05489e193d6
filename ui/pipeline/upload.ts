// The road of a file to the service: added as pending, then asked for an upload address,
// sent, and confirmed, after which polling takes over.
import { isInShell } from '../foundation/environment';
import { getLocalFileSize, uploadLocalFile } from '../foundation/hostBridge';
import { loadBinding } from '../foundation/loadBinding';
import { api, ApiException } from '../service/api';
import { insertSessionFile, insertSessionFiles, type SessionFile } from '../store/sessionFiles';
import { activeRules, withEffective } from './effectiveFields';
import type { FileEntry, FileStoreActions, StoreContext } from './fileStoreState';
import { askAboutDocument } from './polling';

export const UPLOAD_CONTENT_TYPE = 'application/pdf';
export const UPLOAD_FAILED = 'Upload failed';

export type UploadPhase = 'request-url' | 'upload' | 'confirm';

/** The failure's own message; host commands reject with bare text, which has none. */
export function failureMessage(err: unknown): string | undefined {
  if (typeof err === 'object' && err !== null && typeof (err as { message?: unknown }).message === 'string') {
    return (err as { message: string }).message || undefined;
  }
  return undefined;
}

export function failureText(err: unknown): string {
  return failureMessage(err) ?? String(err);
}

/** The file's modification time inside the desktop shell; null in a browser or when unknown. */
async function modificationTime(path: string): Promise<number | null> {
  if (!isInShell()) return null;
  try {
    return (await (await loadBinding('fs')).stat(path)).mtime;
  } catch (err) {
    console.warn('[upload] no modification time:', failureText(err));
    return null;
  }
}

export function uploadActions(ctx: StoreContext): Pick<FileStoreActions, 'addFileEntries' | 'startUpload' | 'retryUpload'> {
  const { get, patchInMemory } = ctx;

  async function startUpload(id: string, path: string, filename: string): Promise<void> {
    let phase: UploadPhase = 'request-url';
    let documentId: string | null = null;
    let size = 0;
    const removed = () => !get().files.some((f) => f.id === id);
    try {
      size = await getLocalFileSize(path);
      // What the file was when it was read, so a later rename or export can tell it changed.
      const modifiedAt = await modificationTime(path);
      await get().updateFile(id, {
        status: 'uploading',
        file_size: size,
        file_modified_at: modifiedAt,
        upload_progress: 0,
        error: undefined,
      });
      if (removed()) return;

      const ticket = await api.requestUploadUrl(filename, size, UPLOAD_CONTENT_TYPE);
      documentId = ticket.documentId;
      await get().updateFile(id, { document_id: documentId });
      if (removed()) return;

      phase = 'upload';
      const transfer = uploadLocalFile(path, ticket.uploadUrl, UPLOAD_CONTENT_TYPE, (share) =>
        patchInMemory(id, { upload_progress: share }),
      );
      // A removal frees the upload's place at once, even from a transfer that hangs; the host
      // ends that one by its stall limit, and it is never confirmed.
      const watch = ctx.whenRemoved(id);
      try {
        await Promise.race([transfer, watch.removed]);
      } finally {
        watch.cancel();
      }
      // Removed while its bytes were on their way: not confirmed, so it costs no credit.
      if (removed()) {
        transfer.catch(() => undefined);
        return;
      }
      patchInMemory(id, { upload_progress: 1 });

      phase = 'confirm';
      await api.confirmUpload(documentId, true);
      await get().updateFile(id, { status: 'processing', upload_progress: null, processing_stage: 'inspecting' });
      // The file's time at the service starts now, not while its bytes were on their way.
      ctx.schedulePolling(id);
    } catch (err) {
      console.error('[upload] failed', {
        filename,
        fileId: id,
        documentId,
        phase,
        sizeMB: Math.round((size / 1024 / 1024) * 100) / 100,
        ...(err instanceof ApiException ? { httpStatus: err.status } : {}),
        error: failureText(err),
      });
      const shown = { upload_progress: null, processing_stage: null, error: failureMessage(err) ?? UPLOAD_FAILED };
      try {
        await get().updateFile(id, { status: 'failed', ...shown });
      } catch (writeErr) {
        // The list must not go on showing an upload in progress; the next start recovers the row.
        console.warn('[upload] could not record the failure:', writeErr);
        patchInMemory(id, { status: 'failed', ...shown });
      }
      throw err;
    }
  }

  return {
    async addFileEntries(entries) {
      // The list that start-up loads would replace entries added before it completes.
      if (ctx.initializing) await ctx.initializing.catch(() => undefined);
      // One batch after another, so the stored positions run in the order the list shows.
      return ctx.enqueueList(async () => {
        let rows: SessionFile[] = [];
        const fresh = entries.map((entry) => ({ id: crypto.randomUUID(), filename: entry.name, localPath: entry.localPath }));
        try {
          rows = await insertSessionFiles(fresh);
        } catch (err) {
          // One entry the database refuses must not keep the others out: each on its own.
          console.warn('[add] adding the files together failed, adding each alone:', err);
          for (const entry of fresh) {
            try {
              rows.push(await insertSessionFile(entry.id, entry.filename, entry.localPath, 0));
            } catch (entryErr) {
              console.warn('[add] entry failed', entry.filename, entryErr);
            }
          }
        }
        let added: FileEntry[] = [];
        if (rows.length > 0) {
          ctx.set((state) => {
            added = rows.map((row) => withEffective(row, activeRules(state)));
            return { files: [...state.files, ...added] };
          });
        }
        return added;
      });
    },

    startUpload,

    async retryUpload(id, path, filename) {
      // The service may have taken (and charged) the last upload though its answer never
      // came: a document it holds the bytes of is followed, not uploaded and paid for again.
      const documentId = get().files.find((f) => f.id === id)?.document_id ?? null;
      if (documentId) {
        let known;
        try {
          known = await askAboutDocument(documentId);
        } catch (err) {
          console.error('[upload] retry could not ask about its document', { fileId: id, documentId, error: failureText(err) });
          patchInMemory(id, { error: failureMessage(err) ?? UPLOAD_FAILED });
          throw err;
        }
        if (known && known.status !== 'uploading') {
          await get().updateFile(id, {
            status: 'processing',
            processing_stage: known.processingStage,
            error: undefined,
            polling_ended: false,
          });
          ctx.schedulePolling(id);
          return;
        }
      }
      await get().updateFile(id, { status: 'uploading', document_id: null, error: undefined, polling_ended: false });
      return startUpload(id, path, filename);
    },
  };
}
