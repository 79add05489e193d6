// Page-side store benchmark: runs in whatever setting the page is in, so the same code measures
// the browser engine (storeBrowser.mjs drives it in Chromium) and the host's SQL service (call
// runStoreBenchmark from the host window's page). It removes the rows it added.
import { openSessionDatabase } from '../store/sessionDatabase';
import { deleteSessionFiles, insertSessionFile, listSessionFiles } from '../store/sessionFiles';

export interface StoreBenchmarkResult {
  files: number;
  openMs: number;
  insertMs: number;
  listMs: number;
  listed: number;
}

export async function runStoreBenchmark(files = 1000): Promise<StoreBenchmarkResult> {
  const run = Math.random().toString(36).slice(2, 10);
  const ids = Array.from({ length: files }, (_, i) => `bench-${run}-${i}`);

  const start = performance.now();
  await openSessionDatabase();
  const opened = performance.now();
  for (const [i, id] of ids.entries()) {
    await insertSessionFile(id, `A-${String(i).padStart(4, '0')}.pdf`, `/plans/A-${i}.pdf`, 100_000 + i);
  }
  const inserted = performance.now();
  const listed = await listSessionFiles();
  const done = performance.now();

  await deleteSessionFiles(ids);
  return {
    files,
    openMs: opened - start,
    insertMs: inserted - opened,
    listMs: done - inserted,
    listed: listed.filter((f) => f.id.startsWith(`bench-${run}-`)).length,
  };
}
