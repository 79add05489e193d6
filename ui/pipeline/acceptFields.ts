import { api } from '../service/api';
import type { StoreContext } from './fileStoreState';

/**
 * Marks every field of a file reviewed, by the user or, for a confident extraction, by the
 * store itself, and tells the service the stored fields were confirmed.
 */
export async function acceptFields(ctx: StoreContext, id: string, automatic: boolean): Promise<void> {
  const { get } = ctx;
  const entry = get().files.find((f) => f.id === id);
  if (!entry) return;
  await get().updateFile(id, { auto_fields: [], auto_accepted: automatic });
  get().syncAutoRename();
  get().syncAutoExport();
  if (entry.document_id) {
    const current = get().files.find((f) => f.id === id) ?? entry;
    const fields = { sheet_number: current.metadata.sheet_number ?? null, sheet_title: current.metadata.sheet_title ?? null };
    api.submitMetadata(entry.document_id, fields, 'confirmed').catch(() => undefined);
  }
}
