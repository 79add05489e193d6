// The feed benchmark (releasesPage.ts) in the engines users have: WebKitGTK (its MiniBrowser
// under a virtual display) and Debian's Chromium.
// Run: cd ui && node bench/releasesEngines.mjs
import { spawn } from 'node:child_process';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

let deliver;
const server = await createServer({
  configFile: new URL('../vite.config.ts', import.meta.url).pathname,
  server: { port: 0, host: '127.0.0.1' },
  optimizeDeps: { entries: ['bench/releasesPage.ts'] },
  logLevel: 'error',
  plugins: [
    {
      name: 'bench-result',
      configureServer(s) {
        s.middlewares.use('/__bench_result', (req, res) => {
          let text = '';
          req.on('data', (chunk) => (text += chunk));
          req.on('end', () => {
            res.end('ok');
            deliver?.(JSON.parse(text));
          });
        });
      },
    },
  ],
});
await server.listen();
const url = `http://127.0.0.1:${server.httpServer.address().port}/bench/releasesBench.html`;
const nextResult = (ms) =>
  new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no result from the page')), ms);
    deliver = (result) => {
      clearTimeout(timer);
      resolve(result);
    };
  });

function report(engine, { userAgent, rounds }) {
  console.log(`${engine} (${userAgent})`);
  // Only the first round's first run is a cold start; later rounds show the spread.
  for (const r of rounds)
    console.log(
      `  ${r.entries} entries, ${r.published} published: first run ${r.coldMs.toFixed(1)} ms, then median ${r.warmMedianMs.toFixed(2)} ms, max ${r.warmMaxMs.toFixed(2)} ms`,
    );
}

try {
  const webkitResult = nextResult(120_000);
  const webkit = spawn('xvfb-run', ['-a', MINIBROWSER, url], { stdio: 'ignore', detached: true });
  try {
    report('WebKitGTK', await webkitResult);
  } finally {
    process.kill(-webkit.pid, 'SIGTERM');
  }

  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  try {
    const chromiumResult = nextResult(60_000);
    await (await browser.newPage()).goto(url);
    report('Chromium', await chromiumResult);
  } finally {
    await browser.close();
  }
} finally {
  await server.close();
}
