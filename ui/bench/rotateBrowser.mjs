// Rotation benchmark on the interface as built (its own rotation worker): turning five large
// PDFs with rotatePdf, each turn followed by `qpdf --rotate=+90` on the same file (five rounds),
// and the longest stall of the page's thread during a 40-file export. Engines: "program", the
// program's kind of window (bench/page_bench: WebKitGTK with the program's settings, the real
// bridge, the copies written to disk through it); "webkit", WebKitGTK's MiniBrowser; "chromium",
// Debian's Chromium. The browsers also run the export with the editing on the page's thread.
// Run: cd ui && node bench/rotateBrowser.mjs [program|webkit|chromium ...]
// (needs qpdf, xvfb-run, WebKitGTK's MiniBrowser and chromium, which scripts/deps installs, and
// for "program" page_bench, built with the tests: PAGE_BENCH names it, else ../build-test/bench/)
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { LARGE_PDFS, largePdf } from './largePdfs.mjs';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const engines = process.argv.slice(2).length ? process.argv.slice(2) : ['program'];
const PAGE_BENCH = process.env.PAGE_BENCH ?? new URL('../../build-test/bench/page_bench', import.meta.url).pathname;
const configFile = new URL('../vite.config.ts', import.meta.url).pathname;
const work = mkdtempSync(join(tmpdir(), 'rotate-bench-'));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sum = (values) => values.reduce((a, b) => a + b, 0);
const ms = (value) => `${value.toFixed(0)} ms`;
const range = (values) => `${ms(Math.min(...values))} / ${ms(median(values))} / ${ms(Math.max(...values))}`;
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
    if (req.method === 'POST' && path === '/qpdf') {
      const name = new URL(req.url, 'http://x').searchParams.get('name');
      const doc = documents.find((d) => d.name === name);
      const start = performance.now();
      const run = doc && spawnSync('qpdf', ['--rotate=+90', doc.path, join(work, 'qpdf-out.pdf')]);
      const took = performance.now() - start;
      if (!run || run.status !== 0) res.writeHead(500).end(String(run?.stderr ?? 'no such document'));
      else res.end(String(took));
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
  if (engine === 'program') {
    const { site, start } = url;
    const child = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1920x1200x24', PAGE_BENCH, site, start], {
      encoding: 'utf8',
      maxBuffer: 1 << 24,
      timeout: 15 * 60_000,
    });
    const last = (child.stdout ?? '').trim().split('\n').pop();
    if (!last) throw new Error(`page_bench: ${child.stderr || child.error}`);
    return JSON.parse(last);
  }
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

  const outDir = join(work, 'dist');
  await build({
    configFile,
    logLevel: 'error',
    build: { outDir, emptyOutDir: true, rollupOptions: { input: new URL('./rotateBench.html', import.meta.url).pathname } },
  });
  const { server, nextReport } = await startServer(outDir, documents);
  const base = `http://127.0.0.1:${server.address().port}/bench/rotateBench.html?`;
  const query = documents.map((d) => `pdf=${encodeURIComponent(`/bench-pdf/${d.name}`)}`).join('&');

  // The program's window is served the built page and the documents from one folder.
  mkdirSync(join(outDir, 'bench-pdf'), { recursive: true });
  for (const d of documents) writeFileSync(join(outDir, 'bench-pdf', d.name), d.bytes);
  const page = (engine, extra) =>
    engine === 'program'
      ? { site: outDir, start: `bench/rotateBench.html?${query}${extra}` }
      : `${base}${query}${extra}`;

  try {
    for (const engine of engines) {
      const withWorker = await runPage(engine, page(engine, engine === 'program' ? '&nospin' : ''), nextReport);
      if (withWorker.error) throw new Error(`${engine}: ${withWorker.error}`);
      if (!withWorker.worker) throw new Error(`${engine}: the page has no workers`);
      console.log(`\n${engine} (${withWorker.userAgent})`);
      console.log('file         size      pages  rotatePdf min/median/max   qpdf min/median/max   ratio of medians');
      const medians = { ours: [], qpdf: [] };
      withWorker.rotations.forEach((r, i) => {
        const d = documents[i];
        medians.ours.push(median(r.rotatePdfMs));
        medians.qpdf.push(median(r.qpdfMs));
        console.log(
          `${d.name}  ${(d.bytes.length / 1e6).toFixed(2)} MB  ${String(d.pages).padStart(5)}  ${range(r.rotatePdfMs).padStart(24)}  ` +
            `${range(r.qpdfMs).padStart(19)}   ${(median(r.rotatePdfMs) / median(r.qpdfMs)).toFixed(2)}x`,
        );
      });
      const total = sum(medians.ours);
      console.log(`all five (sums of medians): rotatePdf ${ms(total)}, qpdf ${ms(sum(medians.qpdf))}, ratio ${(total / sum(medians.qpdf)).toFixed(2)}x`);
      console.log(`idle page, 10 s: longest timer wait ${ms(withWorker.idle.longestGapMs)} (${withWorker.idle.gapsOver50} over 50 ms)`);
      const spin = withWorker.spinning;
      if (spin) console.log(`a worker that only spins, 40 s: longest timer wait ${ms(spin.longestGapMs)} (${spin.gapsOver50} over 50 ms)`);
      const runs = [['with the worker', withWorker]];
      if (engine !== 'program') {
        const inThread = await runPage(engine, page(engine, '&noworker'), nextReport);
        if (inThread.error) throw new Error(`${engine}: ${inThread.error}`);
        runs.push(['on the page thread', inThread]);
      }
      for (const [label, { exportRun: r }] of runs) {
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
