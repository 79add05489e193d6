// The built interface in Debian's Chromium, in browser mode, against the service double.
// The service address built into the bundle, whatever it is, is routed to a double on a free
// port; its pre-signed uploads go straight to the double over HTTPS on an "uploads.localhost"
// name. The release-notes feed is answered by the test.
import { chromium } from 'playwright-core';
import { preview } from 'vite';
import { startServiceDouble } from '../../../tests/service-double/serviceDouble.mjs';

// The page has no account in these tests; the route signs its calls in.
const TOKEN = 'workspace-e2e-token';
const SERVICE_CALL = /^https?:\/\/[^/]+(\/api\/v1\/.*)$/;
const FEED = /\/whats-new\.json$/;

/** A feed of one feature release; its pages are paths on the feed's site. */
export const ONE_RELEASE = {
  releases: [
    {
      version: '0.6.0',
      date: '2026-11-02',
      headline: 'Data Rules',
      feature: true,
      summary: ['Tidy sheet numbers and titles as they arrive.'],
      url: '/releases/0.6.0',
      embedUrl: '/releases/0.6.0/embed',
    },
  ],
};

export async function startBrowserWorkspace() {
  const double = await startServiceDouble({ port: 0, https: true, uploadHost: 'uploads.localhost', origins: ['*'], token: TOKEN });
  const server = await preview({
    configFile: new URL('../../vite.config.ts', import.meta.url).pathname,
    preview: { port: 0, host: '127.0.0.1', strictPort: false },
    logLevel: 'error',
  });
  const { port } = server.httpServer.address();
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  let feed = { releases: [] };

  async function open({ viewport = { width: 1280, height: 800 } } = {}) {
    const context = await browser.newContext({ viewport, ignoreHTTPSErrors: true });
    await context.route(SERVICE_CALL, async (route) => {
      const url = double.origin + route.request().url().match(SERVICE_CALL)[1];
      try {
        const headers = { ...route.request().headers(), authorization: `Bearer ${TOKEN}` };
        await route.fulfill({ response: await route.fetch({ url, headers }) });
      } catch (err) {
        // A poll still on its way when a test closes its page has nobody to answer.
        if (!/closed|disposed/i.test(String(err))) throw err;
      }
    });
    // Release pages must lie on the feed's own site: the test gives their paths.
    await context.route(FEED, (route) => {
      const site = new URL(route.request().url()).origin;
      const releases = feed.releases.map((r) => ({ ...r, url: site + r.url, embedUrl: site + r.embedUrl }));
      return route.fulfill({ json: { releases }, headers: { 'access-control-allow-origin': '*' } });
    });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (err) => errors.push(err));
    await page.goto(`http://127.0.0.1:${port}/`);
    // The start page's drawing of the first screen answers no click: tests act once the page
    // has drawn itself in its place.
    await page.waitForFunction(() => !document.querySelector('#root > [data-first-screen]'));
    return { page, context, errors };
  }

  return {
    double,
    open,
    /** Release notes for the feed; `url` and `embedUrl` are paths on the feed's site. */
    setFeed(next) {
      feed = next;
    },
    async close() {
      await browser.close();
      await new Promise((resolve) => server.httpServer.close(resolve));
      await double.close();
    },
  };
}
