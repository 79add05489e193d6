// Page side of the rotation benchmark (rotateBrowser.mjs drives it): turning documents with
// rotatePdf as the export does, each turn followed by qpdf on the same file, and the interface
// thread's stalls during a 40-file export. In the program's window (page_bench) the host times
// qpdf, the copies are written through the bridge and the report goes to the host; in a browser
// the bench server does those.
import { hasBridge, invoke } from '../foundation/bridge';
import { writeFile } from '../foundation/bindings/fs';
import { exportToFolder, type ExportFileOps } from '../output/exportToFolder';
import { rotatePdf } from '../output/rotatePdf';
import { sessionFile } from '../output/testFiles';

async function fetchAll(urls: string[]): Promise<Uint8Array[]> {
  return Promise.all(urls.map(async (url) => new Uint8Array(await (await fetch(url)).arrayBuffer())));
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const baseName = (url: string) => url.slice(url.lastIndexOf('/') + 1);

async function timeQpdf(url: string): Promise<number> {
  const name = baseName(url);
  if (hasBridge()) return invoke<number>('bench_qpdf', { name });
  const response = await fetch(`/qpdf?name=${encodeURIComponent(name)}`, { method: 'POST' });
  if (!response.ok) throw new Error(`qpdf failed on ${name}: ${await response.text()}`);
  return Number(await response.text());
}

export interface RotationFigures {
  name: string;
  rotatePdfMs: number[];
  qpdfMs: number[];
}

/** Per document, `rounds` turns by 90 with rotatePdf, each followed by qpdf on the same file, after one warm-up turn. */
export async function timeRotations(urls: string[], rounds = 5): Promise<RotationFigures[]> {
  const documents = await fetchAll(urls);
  await rotatePdf(documents[0], 90);
  return documents.reduce<Promise<RotationFigures[]>>(async (done, bytes, i) => {
    const figures = { name: baseName(urls[i]), rotatePdfMs: [] as number[], qpdfMs: [] as number[] };
    for (let round = 0; round < rounds; round++) {
      const start = performance.now();
      await rotatePdf(bytes, 90);
      figures.rotatePdfMs.push(performance.now() - start);
      figures.qpdfMs.push(await timeQpdf(urls[i]));
    }
    return [...(await done), figures];
  }, Promise.resolve([]));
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
  gapsOver50: number;
}

/** Exports `files` documents (the given ones in turn), each turned by 90, into a folder kept in memory. */
export async function exportWithStallWatch(urls: string[], files = 40): Promise<StallReport> {
  const documents = await fetchAll(urls);
  const written = new Map<string, number>();
  // In the program's window the copies go through the bridge to the disk, as the export's do.
  const folder = hasBridge() ? (await invoke<{ outFolder: string }>('bench_info')).outFolder : '/out';
  const ops: ExportFileOps = {
    exists: async (path) => written.has(path),
    rename: async () => {},
    ensureDir: async () => {},
    download: async (documentId) => documents[Number(documentId.slice(4)) % documents.length].slice(),
    writeFile: async (path, bytes) => {
      if (hasBridge()) await writeFile(path, bytes);
      written.set(path, bytes.length);
    },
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
  const timers = watchTimers();
  const start = performance.now();
  const results = await exportToFolder(session, folder, '{sheet_number}', 3, 1, undefined, undefined, ops);
  const totalMs = performance.now() - start;
  const gaps = timers.stop();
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
    ...gaps,
  };
}

/**
 * Times a chain of timers that ask to run at once: each wait is what an event would have
 * waited for the thread then.
 */
function watchTimers() {
  let watching = true;
  let longest = 0;
  let over50 = 0;
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    if (now - last > 50) over50++;
    last = now;
    if (watching) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  return {
    stop() {
      watching = false;
      return { longestGapMs: longest, gapsOver50: over50 };
    },
  };
}

/** The timer waits of the idle page, for `ms`: what the machine alone costs. */
async function idleGaps(ms: number) {
  const timers = watchTimers();
  await new Promise((resolve) => setTimeout(resolve, ms));
  return timers.stop();
}

/**
 * The floor for the export's figures: the timer waits while a worker only spins for `ms`,
 * with nothing at all on this thread.
 */
async function spinningWorkerGaps(ms: number) {
  const source = `const end = Date.now() + ${ms}; while (Date.now() < end) {} postMessage(0);`;
  const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  const timers = watchTimers();
  await new Promise((resolve) => (worker.onmessage = resolve));
  worker.terminate();
  return timers.stop();
}

/**
 * Runs when the page is opened with "?pdf=..." addresses: turns each document, then exports
 * 40 files, and posts the figures to /report. With "noworker" the page has hidden the
 * workers before this module loaded, so the editing runs on this thread.
 */
async function run(): Promise<void> {
  const params = new URLSearchParams(location.search);
  const urls = params.getAll('pdf');
  if (!urls.length) return;
  let report: unknown;
  try {
    const inThread = params.has('noworker');
    report = {
      worker: typeof Worker !== 'undefined',
      userAgent: navigator.userAgent,
      idle: await idleGaps(10_000),
      spinning: inThread || params.has('nospin') ? null : await spinningWorkerGaps(40_000),
      rotations: inThread ? null : await timeRotations(urls),
      exportRun: await exportWithStallWatch(urls, 40),
    };
  } catch (err) {
    report = { error: err instanceof Error ? err.message : String(err) };
  }
  if (hasBridge()) await invoke('bench_report', report as Record<string, unknown>);
  else await fetch('/report', { method: 'POST', body: JSON.stringify(report) });
}

void run();
