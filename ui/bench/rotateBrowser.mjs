// Rotation benchmark on the interface as built (its own rotation worker), in WebKitGTK (the
// engine of the program's window, through its MiniBrowser) and in Debian's Chromium: turning
// five large PDFs with rotatePdf against `qpdf --rotate=+90` on the same files, and the longest
// stall of the page's thread during a 40-file export, with the worker and, for comparison,
// with the editing on the page's thread.
// Run: cd ui && node bench/rotateBrowser.mjs [webkit|chromium ...]
// (needs qpdf, xvfb-run, WebKitGTK's MiniBrowser and chromium; scripts/deps installs them)
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { LARGE_PDFS, largePdf } from './largePdfs.mjs';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const engines = process.argv.slice(2).length ? process.argv.slice(2) : ['webkit', 'chromium'];
const configFile = new URL('../vite.config.ts', import.meta.url).pathname;
const work = mkdtempSync(join(tmpdir(), 'rotate-bench-'));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sum = (values) => values.reduce((a, b) => a + b, 0);
const ms = (value) => `${value.toFixed(0)} ms`;
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm' };

/** Serves the built page and the documents, and hands each posted report to the waiting run. */
function startServer(outDir, documents) {
  let deliver = null;
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (req.method === 'POST' && path === '/report') {
      let body = '';
      req.on('data', (chunk) => (body += chunk));
      req.on('end', () => {
        res.end();
        deliver?.(JSON.parse(body));
      });
      return;
    }
    const doc = documents.find((d) => path === `/bench-pdf/${d.name}`);
    try {
      const bytes = doc ? doc.bytes : readFileSync(join(outDir, normalize(path).replace(/^(\.\.[/\\])+/, '')));
      res.writeHead(200, { 'Content-Type': doc ? 'application/pdf' : (TYPES[extname(path)] ?? 'application/octet-stream') });
      res.end(bytes);
    } catch {
      res.writeHead(404).end();
    }
  });
  const nextReport = (timeoutMs) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no report from the page')), timeoutMs);
      deliver = (report) => {
        clearTimeout(timer);
        deliver = null;
        resolve(report);
      };
    });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, nextReport })));
}

/** Opens the page in the engine and waits for its report. */
async function runPage(engine, url, nextReport) {
  const report = nextReport(15 * 60_000);
  if (engine === 'chromium') {
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
    try {
      const page = await browser.newPage();
      page.on('pageerror', (err) => console.error('page error:', err.message));
      await page.goto(url);
      return await report;
    } finally {
      await browser.close();
    }
  }
  const child = spawn('xvfb-run', ['-a', MINIBROWSER, url], { stdio: 'ignore', detached: true });
  try {
    return await report;
  } finally {
    process.kill(-child.pid, 'SIGTERM');
  }
}

try {
  const documents = [];
  for (const spec of LARGE_PDFS) {
    const bytes = await largePdf(spec);
    const path = join(work, spec.name);
    writeFileSync(path, bytes);
    documents.push({ ...spec, path, bytes });
  }

  const qpdfMs = documents.map(({ path }) => {
    const runs = [];
    for (let round = 0; round < 3; round++) {
      const start = performance.now();
      const run = spawnSync('qpdf', ['--rotate=+90', path, join(work, 'qpdf-out.pdf')]);
      if (run.status !== 0) throw new Error(`qpdf failed: ${run.stderr || run.error}`);
      runs.push(performance.now() - start);
    }
    return median(runs);
  });

  const outDir = join(work, 'dist');
  await build({
    configFile,
    logLevel: 'error',
    build: { outDir, emptyOutDir: true, rollupOptions: { input: new URL('./rotateBench.html', import.meta.url).pathname } },
  });
  const { server, nextReport } = await startServer(outDir, documents);
  const base = `http://127.0.0.1:${server.address().port}/bench/rotateBench.html?`;
  const query = documents.map((d) => `pdf=${encodeURIComponent(`/bench-pdf/${d.name}`)}`).join('&');

  try {
    for (const engine of engines) {
      const withWorker = await runPage(engine, base + query, nextReport);
      if (withWorker.error) throw new Error(`${engine}: ${withWorker.error}`);
      if (!withWorker.worker) throw new Error(`${engine}: the page has no workers`);
      console.log(`\n${engine}`);
      console.log('file         size      pages  rotatePdf   qpdf    ratio');
      documents.forEach((d, i) => {
        const w = withWorker.rotations[i];
        console.log(
          `${d.name}  ${(d.bytes.length / 1e6).toFixed(2)} MB  ${String(d.pages).padStart(5)}  ${ms(w).padStart(9)}  ${ms(qpdfMs[i]).padStart(6)}  ${(w / qpdfMs[i]).toFixed(1)}x`,
        );
      });
      const total = sum(withWorker.rotations);
      console.log(`all five: rotatePdf ${ms(total)}, qpdf ${ms(sum(qpdfMs))}, ratio ${(total / sum(qpdfMs)).toFixed(1)}x`);
      const inThread = await runPage(engine, `${base}${query}&noworker`, nextReport);
      if (inThread.error) throw new Error(`${engine}: ${inThread.error}`);
      console.log(`idle page, 10 s: longest timer wait ${ms(withWorker.idle.longestGapMs)} (${withWorker.idle.gapsOver50} over 50 ms)`);
      const spin = withWorker.spinning;
      console.log(`a worker that only spins, 40 s: longest timer wait ${ms(spin.longestGapMs)} (${spin.gapsOver50} over 50 ms)`);
      for (const [label, { exportRun: r }] of [['with the worker', withWorker], ['on the page thread', inThread]]) {
        console.log(
          `40-file export ${label}: ${ms(r.totalMs)}, ${r.exported} exported, longest timer wait ${ms(r.longestGapMs)} ` +
            `(${r.gapsOver50} over 50 ms), longest task ` +
            (r.longTasks || r.longestTaskMs ? `${ms(r.longestTaskMs)} (${r.longTasks} over 50 ms)` : 'none over 50 ms reported'),
        );
      }
    }
  } finally {
    await new Promise((resolve) => server.close(resolve));
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
