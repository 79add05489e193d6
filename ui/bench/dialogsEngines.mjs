// The dialogs benchmark (dialogsPage.ts) in WebKitGTK (its MiniBrowser under a virtual
// display) and Debian's Chromium: the settings dialog's openings and a keystroke in the
// Data Rules rail with 5,000 files listed, each to a painted frame.
// Run: cd ui && node bench/dialogsEngines.mjs   (needs ui/public/tamsel, made by `npm run build`)
import { spawn } from 'node:child_process';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

let deliver;
const server = await createServer({
  configFile: new URL('../vite.config.ts', import.meta.url).pathname,
  server: { port: 0, host: '127.0.0.1' },
  optimizeDeps: { include: ['sql.js'], entries: ['e2e/dialogs/dialogsHarness.tsx', 'bench/dialogsPage.ts'] },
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
const url = `http://127.0.0.1:${server.httpServer.address().port}/bench/dialogsBench.html`;
const nextResult = (ms) =>
  new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no result from the page')), ms);
    deliver = (result) => {
      clearTimeout(timer);
      resolve(result);
    };
  });

const ms = (n) => `${n.toFixed(0)} ms`;
function report(engine, r) {
  console.log(`${engine} (${r.userAgent})`);
  console.log(`  settings dialog: first open ${ms(r.firstOpenMs)}, later opens ${r.laterOpensMs.map(ms).join(', ')}`);
  console.log(`  rail keystroke with ${r.files} files: median ${ms(r.keystrokeMedianMs)}, max ${ms(r.keystrokeMaxMs)}`);
}

try {
  const webkitResult = nextResult(180_000);
  const webkit = spawn('xvfb-run', ['-a', '-s', '-screen 0 1400x900x24', MINIBROWSER, url], { stdio: 'ignore', detached: true });
  try {
    report('WebKitGTK', await webkitResult);
  } finally {
    process.kill(-webkit.pid, 'SIGTERM');
  }

  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  try {
    const chromiumResult = nextResult(120_000);
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await page.goto(url);
    report('Chromium', await chromiumResult);
  } finally {
    await browser.close();
  }
} finally {
  await server.close();
}
