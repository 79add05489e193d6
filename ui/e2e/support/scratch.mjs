// What the browser tests share around their pages: a scratch folder of their own with copies
// of the fixture drawings, and a wait for a condition instead of for the clock.
import assert from 'node:assert/strict';
import { copyFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const fixtures = join(dirname(fileURLToPath(import.meta.url)), '../../../tests/fixtures/pdf');

/** A folder of the test's own under the system's temporary folder; `remove` takes it away. */
export async function scratchFolder(prefix) {
  const dir = await mkdtemp(join(tmpdir(), prefix));
  return {
    dir,
    /** A copy of a fixture drawing (A-101.pdf unless named) as `name` in the folder: its path. */
    async drawing(name, fixture = 'A-101.pdf') {
      const path = join(dir, name);
      await copyFile(join(fixtures, fixture), path);
      return path;
    },
    remove: () => rm(dir, { recursive: true, force: true }),
  };
}

/**
 * Asks `check` every 25 ms until it gives something truthy, and gives that back; after
 * `timeoutMs` the test fails, `onTimeout` (a screenshot, say) first.
 */
export async function until(check, what, { timeoutMs = 15_000, onTimeout } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) {
      await onTimeout?.();
      assert.fail(`timed out waiting for ${what}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}
