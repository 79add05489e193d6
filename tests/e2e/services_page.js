// Drives the shell's services from inside the real web view and reports each check to
// the host as {name, ok, detail}. The host passes a scratch folder in the page address.
const weft = window.__WEFT__;
const dir = new URLSearchParams(location.search).get('dir');
const results = [];

function check(name, ok, detail) {
  results.push({ name, ok: !!ok, detail: detail === undefined ? '' : String(detail) });
}

async function rejection(promise) {
  try {
    await promise;
    return null;
  } catch (e) {
    return String(e);
  }
}

const enc = new TextEncoder();
const b64 = (text) => btoa(String.fromCharCode(...enc.encode(text)));
const call = (cmd, args) => weft.invoke(cmd, args);
const assetUrl = (path) => `asset://localhost/${encodeURIComponent(path)}`;

async function refusals() {
  for (const name of ['plugin:process|exit', 'plugin:fs|size', 'plugin:window-state|save_window_state']) {
    const err = await rejection(call(name, {}));
    check(`refused ${name}`, err === `Command ${name} not allowed by ACL`, err);
  }
  const pattern = '^(/.+|https://([a-z0-9-]+\\.)?localhost(/.*)?)$';
  for (const target of ['http://localhost/', 'relative/path', 'https://a.b.localhost/']) {
    const err = await rejection(call('plugin:shell|open', { path: target }));
    check(`open refused ${target}`, err === `Scoped command argument at position 0 was found, but failed regex validation ${pattern}`, err);
  }
  const unknown = await rejection(call('no_such_command', {}));
  check('unknown host command', unknown === 'Command no_such_command not found', unknown);
}

async function files() {
  const work = `${dir}/work/sub`;
  check('mkdir recursive', (await call('plugin:fs|mkdir', { path: work, options: { recursive: true } })) === null);
  await call('plugin:fs|write_file', { path: `${work}/A-101.pdf`, data: b64('%PDF-1.7 one') });
  await call('plugin:fs|write_file', { path: `${work}/A-102.pdf`, data: b64('%PDF-1.7 two') });
  check('exists', (await call('plugin:fs|exists', { path: `${work}/A-101.pdf` })) === true);
  check('exists not', (await call('plugin:fs|exists', { path: `${work}/nope.pdf` })) === false);
  const back = atob(await call('plugin:fs|read_file', { path: `${work}/A-101.pdf` }));
  check('read_file round trip', back === '%PDF-1.7 one', back);
  const st = await call('plugin:fs|stat', { path: `${work}/A-101.pdf` });
  check('stat', st.size === 12 && st.isFile === true && st.isDirectory === false && st.mtime > 0, JSON.stringify(st));

  const clash = await rejection(call('plugin:fs|rename', { oldPath: `${work}/A-101.pdf`, newPath: `${work}/A-102.pdf` }));
  check('rename never replaces', clash && clash.includes('File exists (os error 17)'), clash);
  const kept = atob(await call('plugin:fs|read_file', { path: `${work}/A-102.pdf` }));
  check('rename left the other file alone', kept === '%PDF-1.7 two', kept);
  await call('plugin:fs|rename', { oldPath: `${work}/A-101.pdf`, newPath: `${work}/S-001.pdf` });
  check('rename to a free name', (await call('plugin:fs|exists', { path: `${work}/S-001.pdf` })) === true);

  // File contents as bytes, every value, written exactly.
  const bytes = new Uint8Array(1024 * 1024 + 1).map((_, i) => (i * 7 + (i >> 12)) & 255);
  bytes[0] = 0x00;
  bytes[bytes.length - 1] = 0xff;
  await call('plugin:fs|write_file', { path: `${work}/S-002.pdf`, data: bytes });
  const written = await call('plugin:fs|read_file', { path: `${work}/S-002.pdf` });
  check('write_file bytes round trip', written === bytes.toBase64(), written.length);

  const hidden = `${dir}/.hidden/A-101.pdf`;
  const err = await rejection(call('plugin:fs|write_file', { path: hidden, data: b64('x') }));
  const errBytes = await rejection(call('plugin:fs|write_file', { path: hidden, data: new Uint8Array([1]) }));
  check('write into a hidden folder refused', err === `forbidden path: ${hidden}` && errBytes === err, errBytes);
}

async function sql() {
  const db = await call('plugin:sql|load', { db: 'sqlite:lunvar.db' });
  check('sql load', db === 'sqlite:lunvar.db', db);
  await call('plugin:sql|execute', { db, query: 'PRAGMA journal_mode = WAL', values: [] });
  await call('plugin:sql|execute', { db, query: 'CREATE TABLE IF NOT EXISTS t (k TEXT, n INTEGER, r REAL)', values: [] });
  const ins = await call('plugin:sql|execute', { db, query: 'INSERT INTO t VALUES ($1, $2, $3)', values: ['a', 7, 0.5] });
  check('sql execute', ins.rowsAffected === 1 && ins.lastInsertId >= 1, JSON.stringify(ins));
  const bad = await rejection(call('plugin:sql|execute', { db, query: 'INSERT INTO missing VALUES (1)', values: [] }));
  check('sql error text', bad === 'no such table: missing', bad);
  const rows = await call('plugin:sql|select', { db, query: 'SELECT k, n, r, NULL AS z FROM t', values: [] });
  check('sql select', JSON.stringify(rows) === JSON.stringify([{ k: 'a', n: 7, r: 0.5, z: null }]), JSON.stringify(rows));
}

async function localFiles() {
  const big = `${dir}/.cache/big.bin`;  // a hidden folder: readable through this protocol
  const whole = await fetch(assetUrl(big));
  const bytes = new Uint8Array(await whole.arrayBuffer());
  check('asset 200 whole file', whole.status === 200 && bytes.length === 300000 && bytes[299999] === 299999 % 251,
        `${whole.status} ${bytes.length}`);
  const part = await fetch(assetUrl(big), { headers: { range: 'bytes=1000-1009' } });
  const slice = new Uint8Array(await part.arrayBuffer());
  check('asset 206 range', part.status === 206 && part.headers.get('content-range') === 'bytes 1000-1009/300000' &&
        slice.length === 10 && slice[0] === 1000 % 251, `${part.status} ${part.headers.get('content-range')} ${slice.length}`);
  const beyond = await fetch(assetUrl(big), { headers: { range: 'bytes=400000-' } });
  check('asset 416', beyond.status === 416, beyond.status);
  const missing = await fetch(assetUrl(`${dir}/nothing.pdf`));
  check('asset 404', missing.status === 404, missing.status);
}

async function dialogs() {
  // All at once: none may hold up the others or the event loop. The host answers them as a
  // user would: OK, one file picked, the folder dialogs cancelled.
  const [message, picked, cancelled, placed] = await Promise.all([
    call('plugin:dialog|message', { message: 'Hello', title: 'Lunvar', kind: 'info' }),
    call('plugin:dialog|open', { multiple: true, filters: [{ name: 'PDF Files', extensions: ['pdf'] }] }),
    call('plugin:dialog|open', { directory: true }),
    call('plugin:dialog|open', { directory: true, title: 'Output Folder', defaultPath: `${dir}/work` }),
  ]);
  check('dialog message', message === null, message);
  check('dialog open multiple', Array.isArray(picked) && picked.length === 1 && picked[0].endsWith('/S-001.pdf'),
        JSON.stringify(picked));
  check('dialog cancelled', cancelled === null, JSON.stringify(cancelled));
  check('dialog folder from a given folder cancelled', placed === null, JSON.stringify(placed));
}

function waitForDrop() {
  return new Promise((resolve) => {
    const seen = [];
    const ids = [];
    const stop = () => ids.forEach(([e, id]) => weft.unlisten(e, id));
    for (const e of ['weft://drag-enter', 'weft://drag-over', 'weft://drag-drop', 'weft://drag-leave']) {
      ids.push([e, weft.listen(e, ({ event, payload }) => {
        seen.push({ event, payload });
        if (event === 'weft://drag-drop') {
          stop();
          resolve(seen);
        }
      })]);
    }
  });
}

async function drops() {
  const dropped = waitForDrop();
  await call('e2e_drag_now', {});
  const seen = await dropped;
  const kinds = seen.map((s) => s.event.replace('weft://drag-', ''));
  const enter = seen.find((s) => s.event === 'weft://drag-enter');
  const drop = seen[seen.length - 1];
  check('drop events', kinds[0] === 'enter' && !kinds.includes('leave') && kinds[kinds.length - 1] === 'drop', kinds.join(','));
  check('drop paths', enter && JSON.stringify(enter.payload.paths) === JSON.stringify(drop.payload.paths) &&
        drop.payload.paths.length === 1 && drop.payload.paths[0].endsWith('/S-001.pdf') &&
        typeof drop.payload.position.x === 'number', JSON.stringify(drop.payload));
}

async function main() {
  for (const part of [refusals, files, sql, localFiles, dialogs, drops]) {
    try {
      await part();
    } catch (e) {
      check(`${part.name} threw`, false, e && e.message ? e.message : e);
    }
  }
  await call('e2e_report', { results });
}

main();
