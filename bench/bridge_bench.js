// Times bridge round trips from inside the web view and reports the figures to the host.
// The page's clock is coarse (1 ms), so a round trip is timed as a batch of 20 in a row.
const weft = window.__WEFT__;
const BATCH = 20;

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// Median time of one call, from `batches` batches of `size` calls each.
async function perCall(batches, fn, size = BATCH) {
  const out = [];
  let k = 0;
  for (let b = 0; b < batches; b++) {
    const t0 = performance.now();
    for (let i = 0; i < size; i++) await fn(k++);
    out.push((performance.now() - t0) / size);
  }
  return median(out);
}

async function main() {
  const db = await weft.invoke('plugin:sql|load', { db: 'sqlite:lunvar.db' });
  await weft.invoke('plugin:sql|execute', { db, query: 'PRAGMA journal_mode = WAL', values: [] });
  await weft.invoke('plugin:sql|execute', { db, query: 'PRAGMA busy_timeout = 5000', values: [] });
  await weft.invoke('plugin:sql|execute', {
    db, query: 'CREATE TABLE IF NOT EXISTS bench (id TEXT PRIMARY KEY, name TEXT, n INTEGER)', values: [] });
  let serial = 0;
  const insert = () => weft.invoke('plugin:sql|execute', {
    db, query: 'INSERT INTO bench (id, name, n) VALUES ($1, $2, $3)', values: [`row-${serial}`, 'A-101.pdf', serial++] });

  // The floor: the call's text as one string message, its answer awaited. The host answers it
  // without reading it, which the bridge must do (it posts the same text beside the token).
  const floorChannel = window.webkit.messageHandlers.bench_floor;
  const floor = () => floorChannel.postMessage(JSON.stringify({ cmd: 'bench_noop', args: {} }));
  await perCall(10, () => weft.invoke('bench_noop', {}));  // warm-up
  await perCall(10, floor);
  // Interleaved, so that both see the same machine load; batches of 100 for a finer clock.
  const host = [], bare = [];
  for (let round = 0; round < 10; round++) {
    host.push(await perCall(5, () => weft.invoke('bench_noop', {}), 100));
    bare.push(await perCall(5, floor, 100));
  }
  const hostNoopMs = median(host);
  const floorMs = median(bare);
  // Calls carrying one large argument (base64 text, as file bytes travel) against the floor
  // posting the same text; interleaved as above, in enough rounds that one busy moment of a
  // loaded machine does not move the median.
  const sized = {};
  for (const [label, size] of [['1kB', 1024], ['100kB', 100 * 1024], ['1MB', 1024 * 1024]]) {
    const data = 'QUJD'.repeat(size / 4);
    const calls = size >= 1024 * 1024 ? 10 : 20;
    const floorSized = () => floorChannel.postMessage(JSON.stringify({ cmd: 'bench_noop', args: { data } }));
    await perCall(1, () => weft.invoke('bench_noop', { data }), calls);  // warm-up
    const h = [], f = [];
    for (let round = 0; round < 11; round++) {
      h.push(await perCall(1, () => weft.invoke('bench_noop', { data }), calls));
      f.push(await perCall(1, floorSized, calls));
    }
    const range = (xs) => ({ min: Math.min(...xs), median: median(xs), max: Math.max(...xs) });
    sized[label] = { bridgeMs: range(h), floorMs: range(f), ratio: median(h) / median(f) };
  }
  // Calls carrying bytes (a Uint8Array argument, as file contents travel) to a command that
  // takes them, against the floor posting a message of the same total size: the call's text
  // and the bytes' base64, which the bridge makes for each call and the host decodes. The
  // floor writes its text for each message, as the one above does: a text the engine has
  // posted before costs it about a millisecond per megabyte less to post again, which no
  // call carrying new bytes can have.
  const bytesSized = {};
  for (const [label, size] of [['1kB', 1024], ['100kB', 100 * 1024], ['1MB', 1024 * 1024]]) {
    const data = new Uint8Array(size).map((_, i) => (i * 131 + (i >> 8)) & 255);
    const calls = size >= 1024 * 1024 ? 10 : 20;
    const base64 = data.toBase64();
    const floorSized = () => floorChannel.postMessage(JSON.stringify({ cmd: 'bench_bytes', args: { data: base64 } }));
    const call = () => weft.invoke('bench_bytes', { data }).then((n) => {
      if (n !== size) throw new Error(`the host took ${n} bytes of ${size}`);
    });
    await perCall(1, call, calls);  // warm-up
    await perCall(1, floorSized, calls);
    const h = [], f = [];
    for (let round = 0; round < 11; round++) {
      h.push(await perCall(1, call, calls));
      f.push(await perCall(1, floorSized, calls));
    }
    const range = (xs) => ({ min: Math.min(...xs), median: median(xs), max: Math.max(...xs) });
    bytesSized[label] = { bridgeMs: range(h), floorMs: range(f), ratio: median(h) / median(f) };
  }
  // Where the bytes' base64 is made: on the page with the engine's encoder, as the bridge does,
  // against a worker doing the same (the bytes copied to it, the text copied back), as the
  // interface's writeFile does where the engine has no encoder. And what a repeated text
  // costs the floor: the same 1 MB call's message posted again and again.
  const mega = new Uint8Array(1024 * 1024).map((_, i) => (i * 131 + (i >> 8)) & 255);
  const worker = new Worker(URL.createObjectURL(new Blob(
    ['onmessage = (e) => postMessage({ id: e.data.id, text: e.data.bytes.toBase64() });'], { type: 'text/javascript' })));
  const waiting = new Map();
  worker.onmessage = (e) => { waiting.get(e.data.id)(e.data.text); waiting.delete(e.data.id); };
  let job = 0;
  const inWorker = () => new Promise((resolve) => { const id = ++job; waiting.set(id, resolve); worker.postMessage({ id, bytes: mega }); });
  const onPage = async () => { mega.toBase64(); };
  const repeated = JSON.stringify({ cmd: 'bench_bytes', args: { data: mega.toBase64() } });
  const floorRepeated = () => floorChannel.postMessage(repeated);
  await perCall(1, inWorker, 10);
  const page = [], work = [], again = [];
  for (let round = 0; round < 11; round++) {
    page.push(await perCall(1, onPage, 10));
    work.push(await perCall(1, inWorker, 10));
    again.push(await perCall(1, floorRepeated, 10));
  }
  worker.terminate();
  const encode1MB = { pageMs: median(page), workerMs: median(work), floorRepeatedTextMs: median(again) };
  const serviceNoopMs = await perCall(100, () => weft.invoke('plugin:event|listen', {}));
  const insertMs = await perCall(20, insert);
  const thousand = [];
  for (let run = 0; run < 5; run++) {
    const t0 = performance.now();
    for (let i = 0; i < 1000; i++) await insert();
    thousand.push(performance.now() - t0);
  }
  await weft.invoke('bench_report', {
    hostNoopMedianMs: hostNoopMs,
    sizedArguments: sized,
    byteArguments: bytesSized,
    encode1MB,
    floorMedianMs: floorMs,
    serviceNoopMedianMs: serviceNoopMs,
    insertMedianMs: insertMs,
    thousandInsertsMedianMs: median(thousand),
    thousandInsertsRunsMs: thousand,
  });
}

main().catch((e) => weft.invoke('bench_report', { error: String(e) }));
