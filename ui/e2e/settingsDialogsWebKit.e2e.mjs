// The format editor in WebKitGTK, the engine users have, in its MiniBrowser under a virtual
// display: the pill drag, whose caret lookup is caretRangeFromPoint only, run by the page
// with synthetic pointer events (settingsDialogs/dragCheck.ts); and the keys, the clipboard
// and a drop sent as real input through the X server, with text committed without a key
// (settingsDialogs/editorKeysCheck.ts).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { openInWebKit, startBenchServer } from '../bench/engineBench.mjs';

const ui = dirname(dirname(fileURLToPath(import.meta.url)));

/** The development server over the settings harness and one page-side check module. */
function startCheckServer(check) {
  // The browser database's engine is served from public/, which the build fills.
  if (!existsSync(join(ui, 'public/tamsel/sql-wasm.wasm'))) execFileSync('node', [join(ui, 'scripts/copyPublic.mjs')]);
  return startBenchServer({ include: ['sql.js'], entries: ['e2e/settingsDialogs/settingsHarness.tsx', check] });
}

test('pills dragged in WebKitGTK land where they are dropped; Escape cancels and the dialog stays', async () => {
  const server = await startCheckServer('e2e/settingsDialogs/dragCheck.ts');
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

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

/** MiniBrowser on its own virtual display, with `xdotool` bound to that display. */
async function webKitWithInput(url) {
  const webkit = spawn(
    'xvfb-run',
    ['-a', '-s', '-screen 0 1400x900x24', 'sh', '-c', 'echo "$DISPLAY $XAUTHORITY"; exec "$0" "$@"', MINIBROWSER, url],
    { stdio: ['ignore', 'pipe', 'ignore'], detached: true },
  );
  let out = '';
  while (!out.includes('\n')) out += (await once(webkit.stdout, 'data'))[0];
  webkit.stdout.resume();
  const [display, xauthority] = out.split('\n')[0].trim().split(' ');
  const env = { ...process.env, DISPLAY: display, XAUTHORITY: xauthority };
  return {
    xdotool: (...args) => execFileSync('xdotool', args, { env, encoding: 'utf8' }),
    close: () => process.kill(-webkit.pid, 'SIGTERM'),
  };
}

test('the format editor under real keys, clipboard, committed text and drop in WebKitGTK', async () => {
  const server = await startCheckServer('e2e/settingsDialogs/editorKeysCheck.ts');
  let message = server.nextResult(150_000);
  const webkit = await webKitWithInput(server.url('/e2e/settingsDialogs/editorKeys.html'));
  const { xdotool } = webkit;
  // A practised user's pace between the keys of a sequence.
  const pace = ['--delay', '40'];
  try {
    let request;
    while (!(request = await message).done) {
      message = server.nextResult(60_000);
      if (request.focus) {
        const [window] = xdotool('search', '--sync', '--onlyvisible', '--class', 'MiniBrowser').trim().split('\n');
        xdotool('windowfocus', '--sync', window);
      } else if (request.keys) {
        if (request.keys.length > 0) xdotool('key', ...pace, ...request.keys);
        if (request.type) xdotool('type', ...pace, request.type);
      } else if (request.calibrate) {
        xdotool('mousemove', '--sync', ...request.calibrate.map(String));
      } else if (request.drag) {
        // A hand's pace: a rest on the source, moves every 50 ms, a rest before letting go.
        const { from, to } = request.drag;
        xdotool('mousemove', '--sync', ...from.map(String), 'sleep', '0.2', 'mousedown', '1');
        for (let i = 1; i <= 10; i++) {
          const x = Math.round(from[0] + ((to[0] - from[0]) * i) / 10);
          const y = Math.round(from[1] + ((to[1] - from[1]) * i) / 10);
          xdotool('mousemove', '--sync', String(x), String(y), 'sleep', '0.05');
        }
        // A settling wobble over the target: the engine takes the drop once it has seen moves there.
        for (const dx of [-2, -4, -6]) xdotool('mousemove', '--sync', String(to[0] + dx), String(to[1]), 'sleep', '0.05');
        xdotool('sleep', '0.3', 'mouseup', '1');
      }
      // The mark that tells the page all of the input before it has been handled.
      xdotool('key', 'F8');
    }
    const r = request;
    assert.equal(r.error, undefined);
    const template = '{prefix} {sheet_number} - {sheet_title}';
    // Formatting keys: nothing wraps the text, so the box and the value agree.
    assert.deepEqual(r.formatted, { box: template, preview: '001 A101 - FLOOR PLAN.pdf', strays: [] });
    assert.deepEqual(r.typedOver, { box: '{prefix} {sheet_number}_x_{sheet_title}', preview: '001 A101_x_FLOOR PLAN.pdf', strays: [] });
    // A two-line paste arrives as one line; undo takes it back, then the typing before it.
    const typed = '{prefix} {sheet_number}_x_{sheet_title}';
    assert.deepEqual(r.pasted, { box: `${typed} abrev B`, preview: '001 A101_x_FLOOR PLAN abrev B.pdf', strays: [] });
    assert.deepEqual(r.undoPaste, { box: `${typed} ab`, preview: '001 A101_x_FLOOR PLAN ab.pdf', strays: [] });
    assert.deepEqual(r.undoTyping, { box: typed, preview: '001 A101_x_FLOOR PLAN.pdf', strays: [] });
    // Committed text with line breaks arrives as one line; no key starts a second line.
    assert.deepEqual(r.committed, { box: `${typed} c d e`, preview: '001 A101_x_FLOOR PLAN c d e.pdf', strays: [] });
    assert.deepEqual(r.newLineKeys, r.committed);
    // The drop: plain text on one line where it was dropped, none of the markup.
    assert.deepEqual(r.dropped, { box: `${typed} c d erev B`, preview: '001 A101_x_FLOOR PLAN c d erev B.pdf', strays: [] });
  } finally {
    webkit.close();
    await server.close();
  }
});
