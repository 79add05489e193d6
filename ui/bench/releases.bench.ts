// Run with: npx vitest bench --run bench/releases.bench.ts
// Reading and publishing a 200-entry release-notes feed (see releasesPage.ts); the second
// case is the whole start-up load with the fetch answered at once: cache read, fetch,
// cache write and both publications.
import { bench, describe } from 'vitest';
import { loadReleases } from '../service/releases';
import { feedBody, parseAndPublish } from './releasesPage';

const body = feedBody();
globalThis.fetch = async () => new Response(body, { status: 200 });

describe(`a 200-entry feed (${(body.length / 1024).toFixed(0)} KiB)`, () => {
  bench('parse, validate, sort and publish', () => {
    parseAndPublish(body);
  });
  bench('loadReleases: cache, fetch, cache write, publish', async () => {
    await loadReleases();
  });
});
