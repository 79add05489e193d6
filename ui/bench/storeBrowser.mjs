// Browser-mode store benchmark in Debian's Chromium: the page's own sql.js engine, its wasm
// served from /tamsel/ as in the built interface.
// Run: cd ui && node bench/storeBrowser.mjs   (needs ui/public/tamsel, made by `npm run build`)
import { chromium } from 'playwright-core';
import { createServer } from 'vite';

const server = await createServer({
  configFile: new URL('../vite.config.ts', import.meta.url).pathname,
  server: { port: 0, host: '127.0.0.1' },
  // Bundled before the page asks, so the dev server does not reload the page mid-run.
  optimizeDeps: { include: ['sql.js'], entries: ['bench/storePage.ts'] },
  logLevel: 'error',
});
await server.listen();
const { port } = server.httpServer.address();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/bench/storeBench.html`);
  for (let round = 1; round <= 3; round++) {
    await page.reload();
    const result = await page.evaluate(async () => {
      const { runStoreBenchmark } = await import('/bench/storePage.ts');
      return runStoreBenchmark(1000);
    });
    const fmt = (ms) => `${ms.toFixed(0)} ms`;
    console.log(
      `round ${round}: open ${fmt(result.openMs)}, insert ${result.files} ${fmt(result.insertMs)}, list ${fmt(result.listMs)} (${result.listed} listed)`,
    );
  }
} finally {
  await browser.close();
  await server.close();
}
