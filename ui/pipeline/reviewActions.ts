// What the user does to the session's files: edit and pin fields, turn and accept files,
// reorder and remove them. Each writes the database first (reordering aside) and restarts
// the automation that depends on what it changed.
import { normalizeRotation } from '../output/rotation';
import { api, type MetadataFields } from '../service/api';
import { deleteSessionFiles, reorderSessionFiles } from '../store/sessionFiles';
import type { FileStoreActions, StoreContext } from './fileStoreState';

const SERVICE_FIELDS = new Set(['sheet_number', 'sheet_title']);

export function reviewActions(
  ctx: StoreContext,
): Pick<
  FileStoreActions,
  'setFileMetadataField' | 'toggleFieldPin' | 'setFileRotation' | 'confirmFile' | 'reorderFiles' | 'removeFiles'
> {
  const { get, set } = ctx;
  const entryOf = (id: string) => get().files.find((f) => f.id === id);

  return {
    async setFileMetadataField(id, key, value) {
      const cleared = value === null || value === '';
      await ctx.enqueueMetadata(async () => {
        const entry = entryOf(id);
        if (!entry) return;
        const metadata = { ...entry.metadata };
        if (cleared) delete metadata[key];
        else metadata[key] = value;
        await get().updateFile(id, {
          metadata,
          auto_fields: entry.auto_fields.filter((k) => k !== key),
          auto_accepted: false,
        });
      });
      const entry = entryOf(id);
      if (!entry) return;
      get().syncAutoRename();
      get().syncAutoExport();
      if (entry.document_id && SERVICE_FIELDS.has(key)) {
        const fields: MetadataFields = { [key]: cleared ? null : value };
        api.submitMetadata(entry.document_id, fields, 'corrected').catch(() => undefined);
      }
    },

    async toggleFieldPin(id, key) {
      const entry = entryOf(id);
      if (!entry) return;
      const pinned = entry.pinned_fields.includes(key)
        ? entry.pinned_fields.filter((k) => k !== key)
        : [...entry.pinned_fields, key];
      await get().updateFile(id, { pinned_fields: pinned });
      get().syncAutoRename();
      get().syncAutoExport();
    },

    async setFileRotation(id, degrees) {
      const entry = entryOf(id);
      if (!entry) return;
      const rotation = normalizeRotation(degrees);
      // Undecided (null) differs from 0: choosing 0 also keeps the rotation from being seeded.
      if (entry.rotation === rotation) return;
      await get().updateFile(id, { rotation });
      get().syncAutoExport();
    },

    confirmFile: (id) => ctx.acceptFields(id, false),

    async reorderFiles(ids) {
      const { files } = get();
      const byId = new Map(files.map((f) => [f.id, f]));
      if (ids.length !== files.length || new Set(ids).size !== ids.length || !ids.every((id) => byId.has(id))) {
        throw new Error('reorderFiles needs every file of the list exactly once');
      }
      // Memory first, so the list moves at once.
      set({ files: ids.map((id, position) => ({ ...(byId.get(id) as (typeof files)[number]), sort_order: position })) });
      await reorderSessionFiles(ids);
      get().syncAutoRename();
      get().syncAutoExport();
    },

    async removeFiles(ids) {
      await deleteSessionFiles(ids);
      const gone = new Set(ids);
      set((state) => ({ files: state.files.filter((f) => !gone.has(f.id)) }));
    },
  };
}
