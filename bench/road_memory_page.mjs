// Runs a script in the program's page through WebKit's remote inspector (the program started
// with WEBKIT_INSPECTOR_HTTP_SERVER=HOST:PORT, as bench/road_memory.sh's held roads are) and
// prints what it gives, once a promise it gives has settled; "gc" instead of a script asks for
// a full collection of every target's script objects.
//   node --experimental-websocket bench/road_memory_page.mjs HOST:PORT SCRIPT|gc
import { inspectorSockets, openInspector } from './inspector.mjs';

const [host, script] = process.argv.slice(2);
const [path] = await inspectorSockets(host);
if (!path) throw new Error('no page to inspect');
const { targets, call, close } = await openInspector(host, path, { timeoutMs: 120_000 });
const page = targets.find((t) => t.type === 'page');
if (script === 'gc') {
  for (const target of targets) await call(target.targetId, 'Heap.gc');
} else {
  // The engine's evaluation does not wait for promises: the answer is left on the page.
  const run = `window.__trial = { done: false }; Promise.resolve((${script})).then((v) => { window.__trial = { done: true, value: String(v) }; }, (e) => { window.__trial = { done: true, value: 'failed: ' + e }; }); 0`;
  await call(page.targetId, 'Runtime.evaluate', { expression: run });
  for (;;) {
    const answer = await call(page.targetId, 'Runtime.evaluate', { expression: 'JSON.stringify(window.__trial)', returnByValue: true });
    const trial = JSON.parse(answer.result?.result?.value ?? '{}');
    if (trial.done) {
      console.log(trial.value);
      break;
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}
close();
process.exit(0);
