// Telling the service a file was read wrongly, and recording that on the file.
import { FileStore } from '../pipeline';
import { api } from '../service/api';

export interface ReportRecord {
  reported_at: string;
  refunded_at: string | null;
}

export interface ReportDeps {
  reportDocument: (documentId: string) => Promise<{ refunded: boolean }>;
  updateFile: (id: string, patch: ReportRecord) => Promise<unknown>;
  now: () => Date;
}

const defaultDeps: ReportDeps = {
  reportDocument: (id) => api.reportDocument(id),
  updateFile: (id, patch) => FileStore.getState().updateFile(id, patch),
  now: () => new Date(),
};

// Reports the service has taken, by document: a second report of the same document could be
// refunded twice, so once taken it counts as reported even when recording it on the file
// failed. Lives as long as the page; the file's own record covers later starts.
const taken = new Map<string, ReportRecord>();

export function takenReport(documentId: string | null | undefined): ReportRecord | undefined {
  return documentId ? taken.get(documentId) : undefined;
}

/** For tests: forget the reports taken. */
export function forgetTakenReports(): void {
  taken.clear();
}

/**
 * Sends the report unless the file has none to send or it was already taken. A failure of the
 * service is swallowed and records nothing, so the user can try again.
 */
export async function sendReport(
  file: { id: string; document_id: string | null },
  deps: ReportDeps = defaultDeps,
): Promise<void> {
  const documentId = file.document_id;
  if (!documentId || taken.has(documentId)) return;
  let refunded: boolean;
  try {
    ({ refunded } = await deps.reportDocument(documentId));
  } catch {
    return;
  }
  const at = deps.now().toISOString();
  const record = { reported_at: at, refunded_at: refunded ? at : null };
  taken.set(documentId, record);
  try {
    await deps.updateFile(file.id, record);
  } catch {
    // Shown as reported all the same (above); the record is lost with the page.
  }
}
