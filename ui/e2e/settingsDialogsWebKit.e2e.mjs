// The format editor's pill drag in WebKitGTK, the engine users have, whose caret lookup is
// caretRangeFromPoint only: its MiniBrowser under a virtual display runs the page-side check
// (dialogs/dragCheck.ts) with synthetic pointer events and posts what it saw.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { openInWebKit, startBenchServer } from '../bench/engineBench.mjs';

const ui = dirname(dirname(fileURLToPath(import.meta.url)));

test('pills dragged in WebKitGTK land where they are dropped; Escape cancels and the dialog stays', async () => {
  if (!existsSync(join(ui, 'public/tamsel/sql-wasm.wasm'))) execFileSync('node', [join(ui, 'scripts/copyPublic.mjs')]);
  const server = await startBenchServer({
    include: ['sql.js'],
    entries: ['e2e/settingsDialogs/settingsHarness.tsx', 'e2e/settingsDialogs/dragCheck.ts'],
  });
  const result = server.nextResult(150_000);
  const close = openInWebKit(server.url('/e2e/settingsDialogs/dragCheck.html'), ['-s', '-screen 0 1400x900x24']);
  try {
    const r = await result;
    assert.equal(r.error, undefined);
    assert.deepEqual([r.caretPositionFromPoint, r.caretRangeFromPoint], ['undefined', 'function']);
    // Escape during the drag: the drag was showing, everything is put back, the dialog stays.
    assert.deepEqual(r.escape, { ghost: 1, indicator: 1 });
    assert.equal(r.afterEscape, '{prefix} {sheet_number} - {sheet_title}');
    assert.equal(r.dialogOpen, true);
    assert.equal(r.leftovers, 0);
    // Past the last pill: the end, not before that pill.
    assert.equal(r.afterToEnd, ' {sheet_number} - {sheet_title}{prefix}');
    // On the left half of a pill: just before it.
    assert.equal(r.afterBeforeTitle, ' {sheet_number} - {prefix}{sheet_title}');
    // Inside a text run: the run is split there.
    assert.equal(r.afterIntoText, '  {sheet_number}- {prefix}{sheet_title}');
    assert.equal(r.preview, 'A101- 001 FLOOR PLAN.pdf');
  } finally {
    close();
    await server.close();
  }
});
