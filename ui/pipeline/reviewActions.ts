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
  const accepting = new Map<string, Promise<void>>();

  return {
    async setFileMetadataField(id, key, value) {
      const cleared = value === null || value === '';
      await ctx.enqueueFile(id, async () => {
        const entry = entryOf(id);
        if (!entry) return;
        const metadata = { ...entry.metadata };
        if (cleared) delete metadata[key];
        else metadata[key] = value;
        await ctx.writeFile(id, {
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
      const toggled = await ctx.enqueueFile(id, async () => {
        const entry = entryOf(id);
        if (!entry) return false;
        const pinned = entry.pinned_fields.includes(key)
          ? entry.pinned_fields.filter((k) => k !== key)
          : [...entry.pinned_fields, key];
        await ctx.writeFile(id, { pinned_fields: pinned });
        return true;
      });
      if (!toggled) return;
      get().syncAutoRename();
      get().syncAutoExport();
    },

    async setFileRotation(id, degrees) {
      const rotation = normalizeRotation(degrees);
      const changed = await ctx.enqueueFile(id, async () => {
        const entry = entryOf(id);
        // Undecided (null) differs from 0: choosing 0 also keeps the rotation from being seeded.
        if (!entry || entry.rotation === rotation) return false;
        await ctx.writeFile(id, { rotation });
        return true;
      });
      if (changed) get().syncAutoExport();
    },

    confirmFile(id) {
      // A second accept while the first runs (a repeated key) would confirm the file twice.
      const running = accepting.get(id);
      if (running) return running;
      const accepted = ctx.acceptFields(id, false).finally(() => accepting.delete(id));
      accepting.set(id, accepted);
      return accepted;
    },

    async reorderFiles(ids) {
      const { files } = get();
      const byId = new Map(files.map((f) => [f.id, f]));
      if (ids.length !== files.length || new Set(ids).size !== ids.length || !ids.every((id) => byId.has(id))) {
        throw new Error('reorderFiles needs every file of the list exactly once');
      }
      // Memory first, so the list moves at once.
      set({ files: ids.map((id, position) => ({ ...(byId.get(id) as (typeof files)[number]), sort_order: position })) });
      // The order stored is the list as it is when the write runs, so overlapping reorders
      // and additions all end in the order memory shows.
      await ctx.enqueueList(async () => {
        const order = get().files.map((f) => f.id);
        await reorderSessionFiles(order);
        set((state) =>
          state.files.every((f, position) => f.sort_order === position)
            ? state
            : { files: state.files.map((f, position) => (f.sort_order === position ? f : { ...f, sort_order: position })) },
        );
      });
      get().syncAutoRename();
      get().syncAutoExport();
    },

    removeFiles: (ids) =>
      ctx.enqueueList(async () => {
        await deleteSessionFiles(ids);
        const gone = new Set(ids);
        set((state) => (state.files.some((f) => gone.has(f.id)) ? { files: state.files.filter((f) => !gone.has(f.id)) } : state));
        ctx.removed(ids);
      }),
  };
}
