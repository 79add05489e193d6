// Runs a script in the program's page through WebKit's remote inspector (the program started
// with WEBKIT_INSPECTOR_HTTP_SERVER=HOST:PORT, as bench/road_memory.sh's held roads are) and
// prints what it gives, once a promise it gives has settled; "gc" instead of a script asks for
// a full collection of every target's script objects.
//   node --experimental-websocket bench/road_memory_page.mjs HOST:PORT SCRIPT|gc
const [host, script] = process.argv.slice(2);
const listing = await (await fetch(`http://${host}/`)).text();
const path = listing.match(/ws=' \+ window\.location\.host \+ '([^']+)'/)?.[1];
if (!path) throw new Error('no page to inspect');
const ws = new WebSocket(`ws://${host}${path}`);
const targets = [];
const answers = new Map();
ws.onmessage = (event) => {
  const message = JSON.parse(event.data);
  if (message.method === 'Target.targetCreated') targets.push(message.params.targetInfo);
  if (message.method !== 'Target.dispatchMessageFromTarget') return;
  const inner = JSON.parse(message.params.message);
  if (inner.id && answers.has(inner.id)) {
    answers.get(inner.id)(inner);
    answers.delete(inner.id);
  }
};
await new Promise((resolve, reject) => {
  ws.onopen = resolve;
  ws.onerror = reject;
});
// The targets are announced as the connection opens.
await new Promise((resolve) => setTimeout(resolve, 500));
let next = 1;
const call = (targetId, method, params = {}) =>
  new Promise((resolve) => {
    const id = next++;
    answers.set(id, resolve);
    ws.send(JSON.stringify({ id, method: 'Target.sendMessageToTarget', params: { targetId, message: JSON.stringify({ id, method, params }) } }));
    setTimeout(() => answers.delete(id) && resolve({ error: `${method} timed out` }), 120_000);
  });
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
ws.close();
process.exit(0);
