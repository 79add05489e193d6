// Files run end to end without a screen: the interface's real file store, built for Node,
// over a stand-in of the desktop host (its commands and file-system service on a real
// temporary folder, its SQL service on sql.js) and the service double. Added, processed,
// reviewed, renamed and exported with automation on; then a restart over the same database.
import assert from 'node:assert/strict';
import { copyFile, link, mkdir, mkdtemp, readFile, readdir, rename, rm, stat, unlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { PDFDocument } from 'pdf-lib';
import initSqlJs from 'sql.js';
import { DEFAULT_TOKEN, startServiceDouble } from '../../tests/service-double/serviceDouble.mjs';
import { trustingFetch } from '../../tests/service-double/trustingFetch.mjs';
import { loadServiceClient } from './support/serviceClient.mjs';

const fixtures = join(dirname(fileURLToPath(import.meta.url)), '../../tests/fixtures/pdf');

let double;
let work;

/** The host's answers to the page, over node:fs and one sql.js database. */
function nodeHost(db) {
  const calls = [];
  const osError = (err) => `${err.message.replace(/^[A-Z]+: /, '')} (os error ${err.errno ? -err.errno : 0})`;
  const exists = (path) => stat(path).then(() => true, () => false);
  const rows = (query, values) => {
    const statement = db.prepare(query.replace(/\$\d+/g, '?'));
    try {
      statement.bind(values.map((v) => (typeof v === 'boolean' ? Number(v) : (v ?? null))));
      const out = [];
      while (statement.step()) out.push(statement.getAsObject());
      return out;
    } finally {
      statement.free();
    }
  };
  const commands = {
    'plugin:sql|load': ({ db: name }) => name,
    'plugin:sql|execute': ({ query, values }) => {
      db.run(query.replace(/\$\d+/g, '?'), values.map((v) => (typeof v === 'boolean' ? Number(v) : (v ?? null))));
      return { rowsAffected: db.getRowsModified(), lastInsertId: 0 };
    },
    'plugin:sql|select': ({ query, values }) => rows(query, values),
    // The token reaches the page as it does in the program: from the secret store.
    'plugin:secret|get': ({ key }) => (key === 'lunvar_token' ? DEFAULT_TOKEN : null),
    'plugin:app|version': () => '0.6.1',
    file_size: async ({ path }) => (await stat(path)).size,
    // The host's checks before it sends anything (https, the object store's domain), then
    // one PUT of known length over HTTPS.
    upload_file: async ({ path, url, contentType }) => {
      const target = new URL(url);
      if (target.protocol !== 'https:') throw 'refusing non-https upload URL';
      if (!target.hostname.endsWith('.localhost')) throw `refusing upload to unexpected host: Some("${target.hostname}")`;
      const answer = await fetch(url, { method: 'PUT', body: await readFile(path), headers: { 'Content-Type': contentType } });
      if (!answer.ok) throw `S3 ${answer.status}: ${(await answer.text()).slice(0, 200)}`;
      return null;
    },
    'plugin:fs|exists': ({ path }) => exists(path),
    // Never replaces: the link fails when the new name is held.
    'plugin:fs|rename': async ({ oldPath, newPath }) => {
      await link(oldPath, newPath);
      await unlink(oldPath);
      return null;
    },
    'plugin:fs|mkdir': async ({ path, options }) => (await mkdir(path, { recursive: !!options?.recursive }), null),
    'plugin:fs|write_file': async ({ path, data }) => {
      const temporary = `${path}.writing`;
      await writeFile(temporary, Buffer.from(data, 'base64'));
      await rename(temporary, path);
      return null;
    },
  };
  return {
    calls,
    bridge: {
      async invoke(cmd, args = {}) {
        calls.push({ cmd, args });
        const command = commands[cmd];
        if (!command) throw `unknown command ${cmd}`;
        try {
          return await command(args);
        } catch (err) {
          throw typeof err === 'string' ? err : osError(err);
        }
      },
      listen: () => 0,
      unlisten: () => {},
    },
  };
}

const PAGE_EXPORTS = [
  "export { useFileStore, setAutoRenameFailureHandler, setAutoExportFailureHandler } from './pipeline/index';",
  "export { flushEvents } from './service/usageEvents';",
  "export { api } from './service/api';",
];

/** A fresh page: the interface's modules loaded anew, over the same host and database. */
async function loadPage() {
  return loadServiceClient(double.apiBase, PAGE_EXPORTS);
}

async function waitFor(what, check, timeoutMs = 30_000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Waits until both automatic runs have had their turn and nothing is pending. */
async function settled(store) {
  await new Promise((resolve) => setTimeout(resolve, 1300));
  await waitFor('the runs to end', () => !store.getState().isRenaming && !store.getState().isExporting);
}

before(async () => {
  double = await startServiceDouble({ port: 0 });
  globalThis.fetch = trustingFetch(double.ca);
  work = await mkdtemp(join(tmpdir(), 'pipeline-e2e-'));
});

after(async () => {
  delete globalThis.window;
  delete globalThis.localStorage;
  await double?.close();
  if (work) await rm(work, { recursive: true, force: true });
});

test('files go from the folder through the service to renamed sources and exported copies', async () => {
  const plans = join(work, 'plans');
  const out = join(work, 'out');
  await mkdir(plans);
  await copyFile(join(fixtures, 'A-101.pdf'), join(plans, 'scan1.pdf'));
  await copyFile(join(fixtures, 'A-101.pdf'), join(plans, 'scan2.pdf'));
  await copyFile(join(fixtures, 'S-201-turned.pdf'), join(plans, 'turned.pdf'));
  await copyFile(join(fixtures, 'M-301-table.pdf'), join(plans, 'M-301-table.pdf'));

  // Two steps to the answer; the three scans are read with too little confidence to be
  // accepted without review, the table's fields (0.97) are accepted automatically.
  double.setScript([{ status: 'processing', processing_stage: 'reading' }, { status: 'completed', extraction_method: 'text_layer' }]);
  double.setSheet('scan1.pdf', { sheet_number: 'A-101', sheet_title: 'FLOOR PLAN', extraction_confidence: 0.5 });
  double.setSheet('scan2.pdf', { sheet_number: 'A-101', sheet_title: 'FLOOR PLN', extraction_confidence: 0.5 });
  double.setScript([{ status: 'completed', extraction_method: 'text_layer', extraction_confidence: 0.6 }], { filename: 'turned.pdf' });

  const sql = await initSqlJs();
  const db = new sql.Database();
  const host = nodeHost(db);
  const storage = new Map();
  globalThis.localStorage = {
    getItem: (k) => storage.get(k) ?? null,
    setItem: (k, v) => void storage.set(k, String(v)),
    removeItem: (k) => void storage.delete(k),
  };
  globalThis.window = { __WEFT__: host.bridge };

  const page = await loadPage();
  const store = page.useFileStore;
  const autoFailures = [];
  page.setAutoRenameFailureHandler((n, m) => autoFailures.push(['rename', n, m]));
  page.setAutoExportFailureHandler((n, m) => autoFailures.push(['export', n, m]));

  await store.getState().initialize();
  await store.getState().setOutputDirectory(out);
  await store.getState().setFilenameTemplate('{sheet_number}');
  await store.getState().setAutoAccept(true);
  await store.getState().setAutoRename(true);
  await store.getState().setAutoExport(true);

  const names = ['scan1.pdf', 'scan2.pdf', 'turned.pdf', 'M-301-table.pdf'];
  const added = await store.getState().addFileEntries(names.map((name) => ({ name, localPath: join(plans, name) })));
  await Promise.all(added.map((f) => store.getState().startUpload(f.id, f.local_path, f.filename)));
  const id = Object.fromEntries(added.map((f) => [f.filename, f.id]));
  const entry = (name) => store.getState().files.find((f) => f.id === id[name]);

  await waitFor('every extraction', () => store.getState().files.every((f) => f.status === 'completed' && f.extraction_method));
  await settled(store);

  // Only the confident file went out on its own, and its source kept its name.
  assert.deepEqual(await readdir(out), ['M-301.pdf']);
  assert.equal(entry('M-301-table.pdf').auto_accepted, true);
  assert.deepEqual(entry('scan1.pdf').auto_fields, ['sheet_number', 'sheet_title']);
  assert.notEqual(entry('turned.pdf').rotation, null, 'the turned sheet got a rotation from its OCR');

  // Review: one accepted as read, one corrected and accepted, the turned one accepted.
  await store.getState().confirmFile(id['scan1.pdf']);
  await store.getState().setFileMetadataField(id['scan2.pdf'], 'sheet_title', 'FLOOR PLAN - LEVEL 1');
  await store.getState().confirmFile(id['scan2.pdf']);
  await store.getState().confirmFile(id['turned.pdf']);
  await settled(store);
  await waitFor('the renames', () => entry('scan2.pdf').renamed_at);

  assert.deepEqual(autoFailures, []);
  assert.deepEqual((await readdir(plans)).sort(), ['A-101 (2).pdf', 'A-101.pdf', 'M-301-table.pdf', 'S-201.pdf']);
  assert.deepEqual((await readdir(out)).sort(), ['A-101 (2).pdf', 'A-101.pdf', 'M-301.pdf', 'S-201.pdf']);

  // The copy of the turned sheet stands upright: the page's own turn plus the seeded one.
  const turnedCopy = await PDFDocument.load(await readFile(join(out, 'S-201.pdf')));
  const seeded = entry('turned.pdf').rotation;
  assert.equal(turnedCopy.getPage(0).getRotation().angle, (90 + seeded) % 360);
  assert.equal(turnedCopy.getPage(0).getRotation().angle % 360, 0);
  const plainCopy = await PDFDocument.load(await readFile(join(out, 'A-101.pdf')));
  assert.equal(plainCopy.getPage(0).getRotation().angle, 0);

  const stored = Object.fromEntries(
    db.exec('SELECT filename, original_filename, exported_rotation, exported_path, auto_accepted FROM session_files')[0].values
      .map(([filename, ...rest]) => [filename, rest]),
  );
  assert.deepEqual(stored, {
    'A-101.pdf': ['scan1.pdf', 0, join(out, 'A-101.pdf'), 0],
    'A-101 (2).pdf': ['scan2.pdf', 0, join(out, 'A-101 (2).pdf'), 0],
    'S-201.pdf': ['turned.pdf', seeded, join(out, 'S-201.pdf'), 0],
    'M-301-table.pdf': [null, 0, join(out, 'M-301.pdf'), 1],
  });

  // What the service heard: feedback per document, and the usage events.
  await page.flushEvents();
  const feedback = Object.fromEntries(double.documents().map((d) => [d.filename, d.metadata]));
  assert.deepEqual(feedback['scan1.pdf'], [{ fields: { sheet_number: 'A-101', sheet_title: 'FLOOR PLAN' }, event: 'confirmed' }]);
  assert.deepEqual(feedback['scan2.pdf'], [
    { fields: { sheet_title: 'FLOOR PLAN - LEVEL 1' }, event: 'corrected' },
    { fields: { sheet_number: 'A-101', sheet_title: 'FLOOR PLAN - LEVEL 1' }, event: 'confirmed' },
  ]);
  assert.equal(feedback['M-301-table.pdf'][0].event, 'confirmed');
  const events = double
    .log()
    .filter((r) => r.path === '/api/v1/events')
    .flatMap((r) => JSON.parse(r.body).events);
  const totals = {};
  for (const e of events) {
    const key = e.payload.mode ? `${e.type}:${e.payload.mode}` : e.type;
    totals[key] = (totals[key] ?? 0) + e.payload.count;
    assert.match(e.occurred_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  }
  assert.deepEqual(totals, { 'files_exported:auto': 4, files_renamed: 3 });

  // A restart over the same database: the output folder is already up to date.
  double.clearLog();
  const next = await loadPage();
  const restarted = next.useFileStore;
  await restarted.getState().initialize();
  assert.equal(restarted.getState().files.length, 4);
  await settled(restarted);
  const results = await restarted.getState().exportFiles(restarted.getState().files.map((f) => f.id));
  // The numbered copy's search lands on its own name: "renamed" onto itself, nothing moved.
  assert.deepEqual(
    results.map((r) => [r.outcome, r.exportedPath]),
    [
      ['unchanged', join(out, 'A-101.pdf')],
      ['renamed', join(out, 'A-101 (2).pdf')],
      ['unchanged', join(out, 'S-201.pdf')],
      ['unchanged', join(out, 'M-301.pdf')],
    ],
  );
  assert.equal(host.calls.filter((c) => c.cmd === 'plugin:fs|write_file').length, 4, 'no copy written again');
  const downloads = double.log().filter((r) => r.path.startsWith('/files/') || /^\/api\/v1\/documents\/[^/]+$/.test(r.path));
  assert.deepEqual(downloads, []);
  assert.deepEqual((await readdir(out)).sort(), ['A-101 (2).pdf', 'A-101.pdf', 'M-301.pdf', 'S-201.pdf']);
});
