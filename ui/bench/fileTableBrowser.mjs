// File-table figures with 10,000 rows on the table's own page: in Debian's Chromium, and in
// WebKitGTK (the program's engine, drawing in software) through its MiniBrowser when a
// display is there. The page is built for production (React's development build is several
// times slower), times itself and posts its figures back.
// Run: cd ui && xvfb-run -a -s "-screen 0 1400x900x24" node bench/fileTableBrowser.mjs
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { build, preview } from 'vite';

const MINI_BROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
let deliver = () => undefined;
const figures = {
  name: 'figures',
  configurePreviewServer(server) {
    server.middlewares.use('/__figures', (req, res) => {
      let body = '';
      req.on('data', (chunk) => (body += chunk));
      req.on('end', () => {
        res.end('ok');
        deliver(JSON.parse(body));
      });
    });
  },
};

const print = (engine, f) =>
  console.log(
    `${engine}: ${f.rows} rows; scroll 3 rows/frame: frame p95 ${f.scrollFrameP95} ms (median ${f.scrollFrameMedian}); ` +
      `jump p95 ${f.jumpP95} ms; filter keystroke ${f.filterMs.join(' / ')} ms; sort ${f.sortMs.join(' / ')} ms; ` +
      `drag start ${f.dragStartMs.join(' / ')} ms`,
  );

const configFile = new URL('../vite.config.ts', import.meta.url).pathname;
const outDir = await mkdtemp(join(tmpdir(), 'lunvar-table-bench-'));
await build({
  configFile,
  logLevel: 'error',
  build: { outDir, emptyOutDir: true, rollupOptions: { input: { harness: new URL('../e2e/fileTable/harness.html', import.meta.url).pathname } } },
});
const previewServer = await preview({
  configFile,
  plugins: [figures],
  build: { outDir },
  preview: { port: 0, host: '127.0.0.1', strictPort: false },
  logLevel: 'error',
});
const { port } = previewServer.httpServer.address();
const server = {
  url: (query) => `http://127.0.0.1:${port}/e2e/fileTable/harness.html?${new URLSearchParams(query)}`,
  close: async () => {
    await new Promise((resolve) => previewServer.httpServer.close(resolve));
    await rm(outDir, { recursive: true, force: true });
  },
};
try {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 800 } });
    await page.goto(server.url({ rows: '10000', bench: '1' }));
    await page.waitForFunction(() => window.__figures, null, { timeout: 180_000 });
    print('chromium', await page.evaluate(() => window.__figures));
  } finally {
    await browser.close();
  }

  if (existsSync(MINI_BROWSER) && process.env.DISPLAY) {
    const result = new Promise((resolve) => (deliver = resolve));
    const child = spawn(MINI_BROWSER, ['--geometry=1400x800', server.url({ rows: '10000', bench: '1' })], { stdio: 'ignore' });
    const timeout = new Promise((_, reject) => setTimeout(() => reject(new Error('WebKitGTK gave no figures in 5 minutes')), 300_000));
    try {
      print('webkitgtk', await Promise.race([result, timeout]));
    } finally {
      child.kill();
    }
  } else {
    console.log('webkitgtk: skipped (needs MiniBrowser and a display)');
  }
} finally {
  await server.close();
}
