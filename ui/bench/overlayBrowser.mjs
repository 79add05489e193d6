// OCR overlay and capture panel figures in Debian's Chromium: the overlay drawn with 2,000
// lines, a hover change with 2,000 lines under the real pointer (time, and shapes whose
// attributes changed), frame intervals while panning over 5,000 lines, and a keystroke in a
// field (time, store writes). Then the same but the hover in WebKitGTK (its MiniBrowser under
// a virtual display), which has no driver here to move the pointer.
// Run: cd ui && node bench/overlayBrowser.mjs
import { spawn } from 'node:child_process';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
let deliver;
const server = await createServer({
  configFile: new URL('../vite.config.ts', import.meta.url).pathname,
  server: { port: 0, host: '127.0.0.1' },
  optimizeDeps: { entries: ['bench/overlayPage.tsx'] },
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
const ms = (x) => `${x.toFixed(1)} ms`;
const common = (r) =>
  `panning 5,000 lines: longest frame ${ms(r.panMaxFrameMs)}, p95 ${ms(r.panP95FrameMs)}; ` +
  `keystroke median ${ms(r.keyMedianMs)}, max ${ms(r.keyMaxMs)}, store writes ${r.writesWhileTyping}`;
await server.listen();
const { port } = server.httpServer.address();
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
console.log('Chromium');
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  await page.goto(`http://127.0.0.1:${port}/bench/overlayBench.html`);
  for (let round = 1; round <= 3; round++) {
    await page.reload();
    const r = await page.evaluate(async () => {
      const { runOverlayBenchmark } = await import('/bench/overlayPage.tsx');
      return runOverlayBenchmark();
    });
    await page.reload();
    const centres = await page.evaluate(async () => (await import('/bench/overlayPage.tsx')).prepareHover());
    let hovered;
    for (let i = 0; i < 60; i++) {
      const c = centres[(i * 7) % centres.length];
      await page.mouse.move(c.x, c.y);
      await page.waitForTimeout(40);
      // Checked mid-run, with the pointer on a shape: exactly one shows the hover look.
      if (i === 30) hovered = await page.evaluate(async () => (await import('/bench/overlayPage.tsx')).hoverFigures());
    }
    const h = await page.evaluate(async () => (await import('/bench/overlayPage.tsx')).hoverFigures());
    console.log(
      `round ${round}: 2,000 lines drawn ${ms(r.drawMs)} (to the next frame ${ms(r.toFrameMs)}); ` +
        `hover to tooltip placed: median ${ms(h.medianMs)}, max ${ms(h.maxMs)} over ${h.count}, ` +
        `shape attribute changes ${h.shapeChanges}, shapes in hover look ${hovered.lookingHovered}; ` +
        common(r),
    );
  }
} finally {
  await browser.close();
}

try {
  const url = `http://127.0.0.1:${port}/bench/overlayBench.html?post`;
  const result = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no result from WebKitGTK')), 180_000);
    deliver = (r) => {
      clearTimeout(timer);
      resolve(r);
    };
  });
  const webkit = spawn('xvfb-run', ['-a', '-s', '-screen 0 1280x900x24', MINIBROWSER, url], { stdio: 'ignore', detached: true });
  try {
    const { userAgent, rounds } = await result;
    console.log(`WebKitGTK (${userAgent})`);
    rounds.forEach((r, i) => console.log(`round ${i + 1}: 2,000 lines drawn ${ms(r.drawMs)} (to the next frame ${ms(r.toFrameMs)}); ${common(r)}`));
  } finally {
    process.kill(-webkit.pid, 'SIGTERM');
  }
} finally {
  await server.close();
}
