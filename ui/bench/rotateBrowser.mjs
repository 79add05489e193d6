// Rotation benchmark in Debian's Chromium, on the interface as built (its own rotation worker):
// turning five large PDFs with rotatePdf against `qpdf --rotate=+90` on the same files, and the
// longest stall of the interface's thread during a 40-file export, with the worker and, for
// comparison, with the editing on the interface's thread.
// Run: cd ui && node bench/rotateBrowser.mjs   (needs qpdf and chromium; scripts/deps installs both)
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { build, preview } from 'vite';
import { LARGE_PDFS, largePdf } from './largePdfs.mjs';

const configFile = new URL('../vite.config.ts', import.meta.url).pathname;
const work = mkdtempSync(join(tmpdir(), 'rotate-bench-'));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;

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
  const server = await preview({ configFile, logLevel: 'error', build: { outDir }, preview: { port: 0, host: '127.0.0.1' } });
  const address = server.httpServer.address();
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  try {
    const open = async (withWorker) => {
      const page = await browser.newPage();
      page.on('pageerror', (err) => console.error('page error:', err.message));
      if (!withWorker) await page.addInitScript(() => delete window.Worker);
      await page.route('**/bench-pdf/*', (route) => {
        const name = new URL(route.request().url()).pathname.split('/').pop();
        const doc = documents.find((d) => d.name === name);
        return route.fulfill({ body: Buffer.from(doc.bytes), contentType: 'application/pdf' });
      });
      await page.goto(`http://127.0.0.1:${address.port}/bench/rotateBench.html`);
      await page.waitForFunction(() => window.rotateBench);
      return page;
    };
    const urls = documents.map((d) => `/bench-pdf/${d.name}`);

    const page = await open(true);
    const workerMs = await page.evaluate((list) => window.rotateBench.timeRotations(list), urls);
    console.log('file         size      pages  worker    qpdf    ratio');
    documents.forEach((d, i) => {
      console.log(
        `${d.name}  ${(d.bytes.length / 1e6).toFixed(2)} MB  ${String(d.pages).padStart(5)}  ${ms(workerMs[i]).padStart(7)}  ${ms(qpdfMs[i]).padStart(6)}  ${(workerMs[i] / qpdfMs[i]).toFixed(1)}x`,
      );
    });
    const sum = (values) => values.reduce((a, b) => a + b, 0);
    console.log(`all five: worker ${ms(sum(workerMs))}, qpdf ${ms(sum(qpdfMs))}, ratio ${(sum(workerMs) / sum(qpdfMs)).toFixed(1)}x`);

    for (const withWorker of [true, false]) {
      const exportPage = withWorker ? page : await open(false);
      const report = await exportPage.evaluate((list) => window.rotateBench.exportWithStallWatch(list, 40), urls);
      console.log(
        `40-file export ${withWorker ? 'with the worker' : 'on the interface thread'}: ${ms(report.totalMs)}, ` +
          `${report.exported} exported, longest task ${ms(report.longestTaskMs)} (${report.longTasks} over 50 ms), ` +
          `longest timer wait ${ms(report.longestGapMs)}`,
      );
    }
  } finally {
    await browser.close();
    await new Promise((resolve) => server.httpServer.close(resolve));
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
