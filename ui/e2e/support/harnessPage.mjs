import { chromium } from 'playwright-core';
import { createServer } from 'vite';

/**
 * A test page of the interface served by the development server, and Debian's Chromium to
 * open it in. `entries` are the page's modules (bundled before the page asks, so the server
 * does not reload it mid-test), `include` further dependencies to bundle first, `allow`
 * folders the page may read files from besides the interface's own.
 */
export async function startHarnessServer({ entries, include, allow }) {
  const server = await createServer({
    configFile: new URL('../../vite.config.ts', import.meta.url).pathname,
    server: { port: 0, host: '127.0.0.1', ...(allow ? { fs: { allow } } : {}) },
    optimizeDeps: { entries, ...(include ? { include } : {}) },
    logLevel: 'error',
  });
  await server.listen();
  const base = `http://127.0.0.1:${server.httpServer.address().port}`;
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  return {
    base,
    browser,
    /**
     * The test page at `path` in a context of its own, once `ready` holds in it; `prepare`
     * sees the page and context first (routes, init scripts). The page's uncaught errors are
     * printed and kept in `errors`.
     */
    async open(path, { ready = () => window.harness, prepare, ...contextOptions } = {}) {
      const context = await browser.newContext(contextOptions);
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (err) => {
        errors.push(String(err));
        console.error('[page]', err);
      });
      await prepare?.(page, context);
      await page.goto(`${base}${path}`);
      await page.waitForFunction(ready);
      return { page, context, errors, close: () => context.close() };
    },
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}
