// Run with: npx vitest bench --run bench/releases.bench.ts
// One iteration reads a 200-entry release-notes feed and publishes it, as the start-up load
// does: JSON text to the validated, sorted list, filtered by the running version, into the store.
import { bench, describe } from 'vitest';
import { loadReleases, ReleasesStore } from '../service/releases';
import { readFeedDocument } from '../service/releasesFeed';
import { compareVersions } from '../service/releasesVersion';
import { APP_VERSION } from '../foundation/appInfo';

const entries = Array.from({ length: 200 }, (_, i) => {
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
// Oldest first, as a feed written by hand often is: the sort has work to do.
const body = JSON.stringify({ releases: entries });

globalThis.fetch = async () => new Response(body, { status: 200 });

describe(`a 200-entry feed (${(body.length / 1024).toFixed(0)} KiB)`, () => {
  bench('parse, validate, sort and publish', () => {
    const releases = readFeedDocument(JSON.parse(body)) ?? [];
    ReleasesStore.setState({ releases: releases.filter((r) => compareVersions(r.version, APP_VERSION) <= 0) });
  });
  bench('loadReleases: cache, fetch, cache write, publish', async () => {
    await loadReleases();
  });
});
