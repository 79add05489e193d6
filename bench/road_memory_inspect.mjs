// Asks the program's web view, through WebKit's remote inspector (the program started with
// WEBKIT_INSPECTOR_HTTP_SERVER=HOST:PORT), for a full collection of each page's script objects,
// then for the engine's own split of the page's memory: one line, in MB, of "javascript"
// (the script heap as it is after the collection), "jit", "images", "layers", "page" and
// "other" (all the rest: the document, its styles and layout, the allocators' free memory).
//   node --experimental-websocket bench/road_memory_inspect.mjs HOST:PORT
const host = process.argv[2];
const listing = await (await fetch(`http://${host}/`)).text();
const sockets = [...listing.matchAll(/ws=' \+ window\.location\.host \+ '([^']+)'/g)].map((m) => m[1]);
const parts = [];
for (const path of sockets) {
  const ws = new WebSocket(`ws://${host}${path}`);
  const targets = [];
  const answers = new Map();
  const events = [];
  ws.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.method === 'Target.targetCreated') targets.push(message.params.targetInfo);
    if (message.method !== 'Target.dispatchMessageFromTarget') return;
    const inner = JSON.parse(message.params.message);
    if (inner.id && answers.has(inner.id)) {
      answers.get(inner.id)(inner);
      answers.delete(inner.id);
    } else events.push(inner);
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
      setTimeout(() => answers.delete(id) && resolve({ error: `${method} timed out` }), 30_000);
    });
  for (const target of targets) await call(target.targetId, 'Heap.gc');
  const page = targets.find((t) => t.type === 'page');
  if (page) {
    await call(page.targetId, 'Memory.enable');
    await call(page.targetId, 'Memory.startTracking');
    await new Promise((resolve) => setTimeout(resolve, 2000));
    await call(page.targetId, 'Memory.stopTracking');
    const update = events.filter((e) => e.method === 'Memory.trackingUpdate').pop();
    for (const c of update?.params.event.categories ?? []) parts.push(`${c.type} ${(c.size / 1048576).toFixed(1)}`);
  }
  ws.close();
}
console.log(parts.join(' '));
process.exit(0);
