import { api } from '../service/api';
import type { StoreContext } from './fileStoreState';

/**
 * Marks every field of a file reviewed, by the user or, for a confident extraction, by the
 * store itself, and tells the service the stored fields were confirmed.
 */
export async function acceptFields(ctx: StoreContext, id: string, automatic: boolean): Promise<void> {
  const { get } = ctx;
  const accepted = await ctx.enqueueFile(id, async () => {
    if (!get().files.some((f) => f.id === id)) return null;
    await ctx.writeFile(id, { auto_fields: [], auto_accepted: automatic });
    // The fields as stored at the moment of acceptance, not as the data rules show them.
    return get().files.find((f) => f.id === id) ?? null;
  });
  if (!accepted) return;
  get().syncAutoRename();
  get().syncAutoExport();
  if (accepted.document_id) {
    const { metadata } = accepted;
    const fields = { sheet_number: metadata.sheet_number ?? null, sheet_title: metadata.sheet_title ?? null };
    api.submitMetadata(accepted.document_id, fields, 'confirmed').catch(() => undefined);
  }
}
