// The file table's test page (e2e/fileTable/harness.html) served by Vite's development server
// and opened in Debian's Chromium.
import { chromium } from 'playwright-core';
import { createServer } from 'vite';

/** The development server of the table's page; `plugins` may add request handlers. */
export async function startFileTableServer(plugins = []) {
  const server = await createServer({
    plugins,
    configFile: new URL('../../vite.config.ts', import.meta.url).pathname,
    server: { port: 0, host: '127.0.0.1', hmr: false },
    // Bundled before the page asks, so the server does not reload the page mid-test.
    optimizeDeps: {
      entries: ['e2e/fileTable/harness.tsx'],
      include: [
        'react',
        'react-dom/client',
        '@fluentui/react-components',
        '@fluentui/react-icons',
        '@dnd-kit/core',
        '@dnd-kit/sortable',
        '@tanstack/react-virtual',
      ],
    },
    logLevel: 'error',
  });
  await server.listen();
  const { port } = server.httpServer.address();
  return {
    url: (query) => `http://127.0.0.1:${port}/e2e/fileTable/harness.html?${new URLSearchParams(query)}`,
    close: () => server.close(),
  };
}

export async function startFileTablePage() {
  const server = await startFileTableServer();
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });

  // `init`: a script run in the page before its own.
  async function open({ rows = 10_000, width, viewport = { width: 1400, height: 800 }, init } = {}) {
    const context = await browser.newContext({ viewport });
    if (init) await context.addInitScript(init);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (err) => errors.push(err));
    await page.goto(server.url({ rows: String(rows), ...(width ? { width: String(width) } : {}) }));
    await page.locator('[data-row-id]').first().waitFor({ timeout: 60_000 });
    return { page, context, errors };
  }

  return {
    open,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}
