// OCR overlay and capture panel figures in Debian's Chromium: the overlay drawn with 2,000
// lines, a hover change with 2,000 lines under the real pointer (time, and shapes whose
// attributes changed), frame intervals while panning over 5,000 lines, and a keystroke in a
// field (time, store writes). Then the same but the hover in WebKitGTK (its MiniBrowser under
// a virtual display), which has no driver here to move the pointer.
// Run: cd ui && node bench/overlayBrowser.mjs
import { chromium } from 'playwright-core';
import { openInWebKit, startBenchServer } from './engineBench.mjs';

const server = await startBenchServer({ entries: ['bench/overlayPage.tsx'] });
const ms = (x) => `${x.toFixed(1)} ms`;
const common = (r) =>
  `panning 5,000 lines: longest frame ${ms(r.panMaxFrameMs)}, p95 ${ms(r.panP95FrameMs)}; ` +
  `keystroke median ${ms(r.keyMedianMs)}, max ${ms(r.keyMaxMs)}, store writes ${r.writesWhileTyping}`;
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
console.log('Chromium');
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  await page.goto(server.url('/bench/overlayBench.html'));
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
  const result = server.nextResult(180_000);
  const closeWebKit = openInWebKit(server.url('/bench/overlayBench.html?post'), ['-s', '-screen 0 1280x900x24']);
  try {
    const { userAgent, rounds } = await result;
    console.log(`WebKitGTK (${userAgent})`);
    rounds.forEach((r, i) => console.log(`round ${i + 1}: 2,000 lines drawn ${ms(r.drawMs)} (to the next frame ${ms(r.toFrameMs)}); ${common(r)}`));
  } finally {
    closeWebKit();
  }
} finally {
  await server.close();
}
