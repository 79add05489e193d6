// Page-side feed benchmark: a 200-entry release-notes feed read and published as the
// start-up load does (JSON text to the validated, sorted list, filtered by the running
// version, into the store). Runs in whatever engine the page is in: releases.bench.ts in
// Node, releasesEngines.mjs in Chromium and in WebKitGTK.
import { APP_VERSION } from '../foundation/appInfo';
import { ReleasesStore } from '../service/releases';
import { readFeedDocument } from '../service/releasesFeed';
import { compareVersions } from '../service/releasesVersion';

/** The feed's text, oldest first as a hand-written feed often is, so the sort has work to do. */
export function feedBody(entries = 200): string {
  const releases = Array.from({ length: entries }, (_, i) => {
    const version = `0.${Math.floor(i / 10)}.${i % 10}`;
    return {
      version,
      date: `2025-${String((i % 12) + 1).padStart(2, '0')}-${String((i % 28) + 1).padStart(2, '0')}`,
      headline: `Release ${version}: sharper capture and faster exports`,
      feature: i % 7 === 0,
      summary: ['Faster uploads of large sets', 'Capture from rotated sheets', 'Fewer clicks to export'],
      url: `https://lunvar.app/releases/${version}`,
      embedUrl: `https://www.lunvar.app/embed/${version}`,
      notes: 'ignored',
    };
  });
  return JSON.stringify({ releases });
}

export function parseAndPublish(body: string): number {
  const releases = readFeedDocument(JSON.parse(body)) ?? [];
  ReleasesStore.setState({ releases: releases.filter((r) => compareVersions(r.version, APP_VERSION) <= 0) });
  return ReleasesStore.getState().releases.length;
}

export interface FeedBenchmarkResult {
  entries: number;
  published: number;
  /** The first run on a fresh page, as at start-up (before the engine has optimised anything). */
  coldMs: number;
  /** Later runs, timed in batches of ten: some engines give the clock 1 ms steps only. */
  warmMedianMs: number;
  warmMaxMs: number;
}

export function runFeedBenchmark(batches = 50): FeedBenchmarkResult {
  const body = feedBody();
  let t = performance.now();
  const published = parseAndPublish(body);
  const coldMs = performance.now() - t;
  const times: number[] = [];
  for (let b = 0; b < batches; b++) {
    t = performance.now();
    for (let i = 0; i < 10; i++) parseAndPublish(body);
    times.push((performance.now() - t) / 10);
  }
  times.sort((a, b) => a - b);
  return { entries: 200, published, coldMs, warmMedianMs: times[times.length >> 1], warmMaxMs: times[times.length - 1] };
}
