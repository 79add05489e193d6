// Adding 500 files in Debian's Chromium (browser mode, the built interface, the service
// double): time from handing the files to the chooser to the first row shown, and to all
// 500 rows listed.
// Run: cd ui && npm run build && node bench/workspaceBrowser.mjs
import { copyFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startBrowserWorkspace } from '../e2e/support/browserWorkspace.mjs';

const COUNT = 500;
const fixture = new URL('../../tests/fixtures/pdf/A-101.pdf', import.meta.url).pathname;
const work = await mkdtemp(join(tmpdir(), 'lunvar-bench-'));
const paths = [];
for (let i = 0; i < COUNT; i++) {
  paths.push(join(work, `sheet-${i}.pdf`));
  await copyFile(fixture, paths[i]);
}

const workspace = await startBrowserWorkspace();
try {
  for (let round = 1; round <= 3; round++) {
    const { page, context } = await workspace.open();
    await page.locator('[data-empty-state]').waitFor();
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('toolbar', { name: 'App toolbar' }).getByRole('button', { name: 'Add Files' }).click();
    const files = await chooser;
    // Timed in the page, from the chooser's change event to the frames that show the rows.
    await page.evaluate((count) => {
      window.__bench = {};
      document.addEventListener('change', () => (window.__bench.start = performance.now()), { capture: true, once: true });
      const watch = () => {
        const rows = document.querySelectorAll('[data-row-id]').length;
        if (rows > 0 && window.__bench.first === undefined) window.__bench.first = performance.now();
        if (rows >= count) window.__bench.all = performance.now();
        else requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    }, COUNT);
    await files.setFiles(paths);
    await page.waitForFunction(() => window.__bench.all !== undefined, null, { timeout: 120_000 });
    const { start, first, all } = await page.evaluate(() => window.__bench);
    console.log(`round ${round}: ${COUNT} files, first row ${(first - start).toFixed(0)} ms, all rows ${(all - start).toFixed(0)} ms`);
    await context.close();
  }
} finally {
  await workspace.close();
  await rm(work, { recursive: true, force: true });
}
