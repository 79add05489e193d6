// The feed benchmark (releasesPage.ts) in the engines users have: WebKitGTK (its MiniBrowser
// under a virtual display) and Debian's Chromium.
// Run: cd ui && node bench/releasesEngines.mjs
import { chromium } from 'playwright-core';
import { openInWebKit, startBenchServer } from './engineBench.mjs';

const bench = await startBenchServer({ entries: ['bench/releasesPage.ts'] });
const url = bench.url('/bench/releasesBench.html');
const nextResult = bench.nextResult;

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
  const closeWebKit = openInWebKit(url);
  try {
    report('WebKitGTK', await webkitResult);
  } finally {
    closeWebKit();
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
  await bench.close();
}
