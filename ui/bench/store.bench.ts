// Browser-mode store: insert 1,000 session files one after another (as the file store adds
// them) and list them, against the same sql.js engine the page uses.
// Run: cd ui && npx vitest bench --run bench/store.bench.ts
import { bench, describe, vi } from 'vitest';
import { createTestDatabase } from '../store/testDatabase';

const page = vi.hoisted(() => ({ handle: undefined as unknown }));
vi.mock('../store/browserDatabase', () => ({ openBrowserDatabase: async () => page.handle }));

const FILES = 1000;

async function freshStore() {
  page.handle = (await createTestDatabase()).handle;
  vi.resetModules();
  return import('../store/sessionFiles');
}

describe(`${FILES} session files`, () => {
  bench(
    'insert one by one, then list',
    async () => {
      const store = await freshStore();
      for (let i = 0; i < FILES; i++) {
        await store.insertSessionFile(`id-${i}`, `A-${String(i).padStart(4, '0')}.pdf`, `/plans/A-${i}.pdf`, 100_000 + i);
      }
      const files = await store.listSessionFiles();
      if (files.length !== FILES) throw new Error(`listed ${files.length}`);
    },
    { iterations: 10, warmupIterations: 1 },
  );
});
