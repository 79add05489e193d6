// Page side of the rotation benchmark (rotateBrowser.mjs drives it): turning documents with
// rotatePdf as the export does, and the interface thread's stalls during a 40-file export.
import { exportToFolder, type ExportFileOps } from '../output/exportToFolder';
import { rotatePdf } from '../output/rotatePdf';
import { sessionFile } from '../output/testFiles';

async function fetchAll(urls: string[]): Promise<Uint8Array[]> {
  return Promise.all(urls.map(async (url) => new Uint8Array(await (await fetch(url)).arrayBuffer())));
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Median time of `rounds` turns by 90 degrees of each document, after one warm-up turn. */
export async function timeRotations(urls: string[], rounds = 3): Promise<number[]> {
  const documents = await fetchAll(urls);
  await rotatePdf(documents[0], 90);
  const times: number[] = [];
  for (const bytes of documents) {
    const runs: number[] = [];
    for (let round = 0; round < rounds; round++) {
      const start = performance.now();
      await rotatePdf(bytes, 90);
      runs.push(performance.now() - start);
    }
    times.push(median(runs));
  }
  return times;
}

export interface StallReport {
  files: number;
  exported: number;
  totalMs: number;
  /** The longest task the engine reports on this thread (long tasks are those over 50 ms). */
  longestTaskMs: number;
  longTasks: number;
  /** The longest wait of a timer that asked to run at once: what a click would have waited. */
  longestGapMs: number;
}

/** Exports `files` documents (the given ones in turn), each turned by 90, into a folder kept in memory. */
export async function exportWithStallWatch(urls: string[], files = 40): Promise<StallReport> {
  const documents = await fetchAll(urls);
  const written = new Map<string, number>();
  const ops: ExportFileOps = {
    exists: async (path) => written.has(path),
    rename: async () => {},
    ensureDir: async () => {},
    download: async (documentId) => documents[Number(documentId.slice(4)) % documents.length].slice(),
    writeFile: async (path, bytes) => void written.set(path, bytes.length),
  };
  const session = Array.from({ length: files }, (_, i) =>
    sessionFile(String(i), { sheet: `S-${100 + i}`, rotation: 90, document_id: `doc-${i}` }),
  );

  const tasks: number[] = [];
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) tasks.push(entry.duration);
  });
  try {
    observer.observe({ type: 'longtask', buffered: false });
  } catch {
    // An engine without long-task entries still gets the timer gaps.
  }
  let watching = true;
  let longestGap = 0;
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    longestGap = Math.max(longestGap, now - last);
    last = now;
    if (watching) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);

  const start = performance.now();
  const results = await exportToFolder(session, '/out', '{sheet_number}', 3, 1, undefined, undefined, ops);
  const totalMs = performance.now() - start;
  watching = false;
  // Entries are delivered after the task that ends; give the last one its turn.
  await new Promise((resolve) => setTimeout(resolve, 100));
  observer.disconnect();
  const failures = results.filter((r) => r.outcome === 'failed');
  if (failures.length) throw new Error(`export failed: ${failures[0].error}`);
  return {
    files,
    exported: results.filter((r) => r.outcome === 'exported').length,
    totalMs,
    longestTaskMs: Math.max(0, ...tasks),
    longTasks: tasks.length,
    longestGapMs: longestGap,
  };
}

Object.assign(window, { rotateBench: { timeRotations, exportWithStallWatch } });
