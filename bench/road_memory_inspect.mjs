// Asks the program's web view, through WebKit's remote inspector (the program started with
// WEBKIT_INSPECTOR_HTTP_SERVER=HOST:PORT), for a full collection of each page's script objects,
// then for the engine's own split of the page's memory: one line, in MB, of "javascript"
// (the script heap as it is after the collection), "jit", "images", "layers", "page" and
// "other" (all the rest: the document, its styles and layout, the allocators' free memory).
//   node --experimental-websocket bench/road_memory_inspect.mjs HOST:PORT
import { inspectorSockets, openInspector } from './inspector.mjs';

const host = process.argv[2];
const parts = [];
for (const path of await inspectorSockets(host)) {
  const { targets, call, events, close } = await openInspector(host, path, { timeoutMs: 30_000 });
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
  close();
}
console.log(parts.join(' '));
process.exit(0);
