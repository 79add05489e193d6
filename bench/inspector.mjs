// A connection to the program's page through WebKit's remote inspector (the program started
// with WEBKIT_INSPECTOR_HTTP_SERVER=HOST:PORT), for the memory benchmarks' page scripts.

/** The socket paths the inspector's listing offers, one a web view. */
export async function inspectorSockets(host) {
  const listing = await (await fetch(`http://${host}/`)).text();
  return [...listing.matchAll(/ws=' \+ window\.location\.host \+ '([^']+)'/g)].map((m) => m[1]);
}

/**
 * Opens one socket: its targets (announced as the connection opens), `call` (a method of one
 * target, answered or timed out), the events no call asked for, and `close`.
 */
export async function openInspector(host, path, { timeoutMs }) {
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
      setTimeout(() => answers.delete(id) && resolve({ error: `${method} timed out` }), timeoutMs);
    });
  return { targets, call, events, close: () => ws.close() };
}
