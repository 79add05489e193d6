// The dialogs benchmark (dialogsPage.ts) in WebKitGTK (its MiniBrowser under a virtual
// display) and Debian's Chromium: the settings dialog's openings and a keystroke in the
// Data Rules rail with 5,000 files listed, each to a painted frame.
// Run: cd ui && node bench/dialogsEngines.mjs   (needs ui/public/tamsel, made by `npm run build`)
import { chromium } from 'playwright-core';
import { openInWebKit, startBenchServer } from './engineBench.mjs';

const bench = await startBenchServer({
  include: ['sql.js'],
  entries: ['e2e/settingsDialogs/settingsHarness.tsx', 'bench/dialogsPage.ts'],
});
const url = bench.url('/bench/dialogsBench.html');
const nextResult = bench.nextResult;

const ms = (n) => `${n.toFixed(0)} ms`;
function report(engine, r) {
  console.log(`${engine} (${r.userAgent})`);
  console.log(`  settings dialog: first open ${ms(r.firstOpenMs)}, later opens ${r.laterOpensMs.map(ms).join(', ')}`);
  console.log(`  rail keystroke with ${r.files} files: median ${ms(r.keystrokeMedianMs)}, max ${ms(r.keystrokeMaxMs)}`);
}

try {
  const webkitResult = nextResult(180_000);
  const closeWebKit = openInWebKit(url, ['-s', '-screen 0 1400x900x24']);
  try {
    report('WebKitGTK', await webkitResult);
  } finally {
    closeWebKit();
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
  await bench.close();
}
