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
    'plugin:fs|stat': async ({ path }) => {
      const info = await stat(path);
      return { size: info.size, isFile: info.isFile(), isDirectory: info.isDirectory(), mtime: Math.floor(info.mtimeMs) };
    },
    // Never replaces: the link fails when the new name is held.
    'plugin:fs|rename': async ({ oldPath, newPath }) => {
      await link(oldPath, newPath);
      await unlink(oldPath);
      return null;
    },
    'plugin:fs|mkdir': async ({ path, options }) => (await mkdir(path, { recursive: !!options?.recursive }), null),
    'plugin:fs|read_dir': async ({ path }) =>
      (await readdir(path, { withFileTypes: true })).map((e) => ({
        name: e.name,
        isDirectory: e.isDirectory(),
        isFile: e.isFile(),
        isSymlink: e.isSymbolicLink(),
      })),
    'plugin:fs|write_file': async ({ path, data }) => {
      // Beside the target under a short name, as the host does, so a 255-byte name can be written.
      const temporary = join(dirname(path), `.writing-${process.pid}`);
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

/** A fresh database, host and page, with the automatic runs' failures collected. */
async function startSession() {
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
  return { db, host, page, store, autoFailures };
}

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

  const { db, host, page, store, autoFailures } = await startSession();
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
  // The numbered copy's search lands on its own name: nothing moved, so it is unchanged too.
  assert.deepEqual(
    results.map((r) => [r.outcome, r.exportedPath]),
    [
      ['unchanged', join(out, 'A-101.pdf')],
      ['unchanged', join(out, 'A-101 (2).pdf')],
      ['unchanged', join(out, 'S-201.pdf')],
      ['unchanged', join(out, 'M-301.pdf')],
    ],
  );
  assert.equal(host.calls.filter((c) => c.cmd === 'plugin:fs|write_file').length, 4, 'no copy written again');
  const downloads = double.log().filter((r) => r.path.startsWith('/files/') || /^\/api\/v1\/documents\/[^/]+$/.test(r.path));
  assert.deepEqual(downloads, []);
  assert.deepEqual((await readdir(out)).sort(), ['A-101 (2).pdf', 'A-101.pdf', 'M-301.pdf', 'S-201.pdf']);
});

test('awkward sheets: long, dirty and look-alike names fit the disk; copies the editor would get wrong are refused', async () => {
  const plans = join(work, 'awkward');
  const out = join(work, 'awkward-out');
  await mkdir(plans);
  await mkdir(out);
  const longTitle = 'GROUND FLOOR PLAN - EAST WING - '.repeat(12).trim();
  const sheets = {
    'long.pdf': { sheet_number: 'A-501', sheet_title: longTitle },
    'controls.pdf': { sheet_number: 'A-\u0002701', sheet_title: 'ROOF\u0007 PLAN\tLEVEL\u001f 2' },
    'dot.pdf': { sheet_number: '.A-801', sheet_title: '' },
    'accent.pdf': { sheet_number: 'A-601', sheet_title: 'CAFE\u0301' },
    'blind.pdf': { sheet_number: 'A-901', sheet_title: 'DETAILS' },
    'high.pdf': { sheet_number: 'A-902', sheet_title: 'SECTIONS' },
  };
  for (const name of ['long.pdf', 'controls.pdf', 'dot.pdf', 'accent.pdf']) await copyFile(join(fixtures, 'A-101.pdf'), join(plans, name));
  await copyFile(join(fixtures, 'untyped-page.pdf'), join(plans, 'blind.pdf'));
  await copyFile(join(fixtures, 'object-2147483647.pdf'), join(plans, 'high.pdf'));
  // Strangers holding the accented name spelt decomposed, in both folders.
  const twin = 'A-601 - CAFE\u0301.pdf';
  await writeFile(join(plans, twin), 'not ours');
  await writeFile(join(out, twin), 'not ours either');

  double.setScript([{ status: 'completed', extraction_method: 'text_layer' }]);
  for (const [name, fields] of Object.entries(sheets)) double.setSheet(name, { ...fields, extraction_confidence: 0.5 });

  const { db, store, autoFailures } = await startSession();
  await store.getState().initialize();
  await store.getState().setOutputDirectory(out);
  await store.getState().setFilenameTemplate('{sheet_number} - {sheet_title}');
  await store.getState().setAutoRename(true);
  await store.getState().setAutoExport(true);

  const names = Object.keys(sheets);
  const added = await store.getState().addFileEntries(names.map((name) => ({ name, localPath: join(plans, name) })));
  await Promise.all(added.map((f) => store.getState().startUpload(f.id, f.local_path, f.filename)));
  const id = Object.fromEntries(added.map((f) => [f.filename, f.id]));
  const entry = (name) => store.getState().files.find((f) => f.id === id[name]);
  await waitFor('every extraction', () => store.getState().files.every((f) => f.status === 'completed' && f.extraction_method));
  for (const name of names) await store.getState().confirmFile(id[name]);
  await settled(store);
  await waitFor('the renames', () => names.every((name) => entry(name).renamed_at));
  assert.deepEqual(autoFailures, []);

  const longName = (await readdir(plans)).find((n) => n.startsWith('A-501'));
  assert.ok(Buffer.byteLength(longName) + ' (10000)'.length <= 255, `${Buffer.byteLength(longName)} bytes`);
  assert.ok(longTitle.startsWith(longName.slice('A-501 - '.length, -'.pdf'.length)));
  const composedTwin = 'A-601 - CAF\u00c9 (2).pdf';
  const expected = [twin, composedTwin, 'A-701 - ROOF PLAN LEVEL 2.pdf', 'A-801.pdf', 'A-901 - DETAILS.pdf', 'A-902 - SECTIONS.pdf', longName];
  assert.deepEqual((await readdir(plans)).sort(), [...expected].sort());
  assert.deepEqual((await readdir(out)).sort(), [...expected].sort());
  assert.equal(await readFile(join(plans, twin), 'utf8'), 'not ours');
  assert.equal(await readFile(join(out, twin), 'utf8'), 'not ours either');

  // Turning the two sheets the editor cannot turn rightly: the one whose objects run to the
  // highest number is turned by appending to it, which does not renumber anything; the one
  // the editor sees no page of fails with its reason, and its copy written upright before
  // stays as it was.
  const before = await readFile(join(out, 'A-901 - DETAILS.pdf'));
  await store.getState().setFileRotation(id['blind.pdf'], 90);
  await store.getState().setFileRotation(id['high.pdf'], 90);
  await settled(store);
  await waitFor('the failed export', () => autoFailures.length > 0);
  // The double makes its searchable copy with the same editor, which gives the page it cannot
  // see a blank companion: the editor then finds one page where the preview shows two.
  const pageCount = /^The PDF editor finds (no|1) pages in this document/;
  assert.equal(autoFailures.length, 1);
  assert.deepEqual(autoFailures[0].slice(0, 2), ['export', 1]);
  assert.match(autoFailures[0][2], pageCount);
  const results = await store.getState().exportFiles([id['blind.pdf'], id['high.pdf']]);
  assert.deepEqual(results.map((r) => r.outcome), ['failed', 'unchanged']);
  assert.match(results[0].error, pageCount);
  assert.deepEqual(await readFile(join(out, 'A-901 - DETAILS.pdf')), before);
  const high = await PDFDocument.load(await readFile(join(out, 'A-902 - SECTIONS.pdf')));
  assert.deepEqual(high.getPages().map((p) => p.getRotation().angle % 360), high.getPages().map(() => 90));
  const rotations = db.exec('SELECT filename, exported_rotation FROM session_files WHERE rotation = 90')[0].values;
  assert.deepEqual(rotations.sort(), [['A-901 - DETAILS.pdf', 0], ['A-902 - SECTIONS.pdf', 90]]);

  // Another round over the same list moves nothing and reports nothing as renamed.
  const again = await store.getState().renameFiles(added.map((f) => f.id));
  assert.deepEqual(new Set(again.map((r) => r.outcome)), new Set(['unchanged']));
  const exportedAgain = await store.getState().exportFiles(added.filter((f) => f.id !== id['blind.pdf'] && f.id !== id['high.pdf']).map((f) => f.id));
  assert.deepEqual(new Set(exportedAgain.map((r) => r.outcome)), new Set(['unchanged']));
  assert.deepEqual((await readdir(plans)).sort(), [...expected].sort());
});

test('a faulty service: a retry after a lost answer is charged once, and a forgotten file is failed and sent afresh', async () => {
  double.reset();
  double.setScript([{ status: 'processing', processing_stage: 'reading' }, { status: 'completed', extraction_method: 'text_layer' }]);
  const plans = join(work, 'faulty');
  await mkdir(plans);
  const names = ['f1.pdf', 'f2.pdf', 'f3.pdf', 'f4.pdf', 'f5.pdf', 'f6.pdf'];
  for (const name of names) await copyFile(join(fixtures, 'A-101.pdf'), join(plans, name));

  const { store } = await startSession();
  await store.getState().initialize();
  // The service takes each confirmation, and charges it, but its answer never comes; the
  // client gives up on it as it would after its time-out, only sooner.
  const trusting = trustingFetch(double.ca);
  globalThis.fetch = (url, init = {}) =>
    String(url).endsWith('/documents/confirm')
      ? trusting(url, { ...init, signal: AbortSignal.any([init.signal ?? new AbortController().signal, AbortSignal.timeout(300)]) })
      : trusting(url, init);
  try {
    double.addFault('confirm', { kind: 'heldBack', times: names.length });
    const added = await store.getState().addFileEntries(names.map((name) => ({ name, localPath: join(plans, name) })));
    const uploads = await Promise.allSettled(added.map((f) => store.getState().startUpload(f.id, f.local_path, f.filename)));
    assert.deepEqual(uploads.map((u) => u.status), names.map(() => 'rejected'));
    assert.ok(store.getState().files.every((f) => f.status === 'failed'));

    for (const f of added) await store.getState().retryUpload(f.id, f.local_path, f.filename);
    await waitFor('every file processed', () => store.getState().files.every((f) => f.status === 'completed' && f.extraction_method));
    assert.equal(double.documents().length, names.length, 'one document per file');
    assert.ok(double.documents().every((d) => d.charged));
    assert.equal(double.credits().balance, 100 - names.length, 'one credit per file');

    // The service restarted empty while two files were in progress.
    double.setScript([{ status: 'processing', processing_stage: 'reading' }]);
    const late = await store.getState().addFileEntries(['f1.pdf', 'f2.pdf'].map((name) => ({ name, localPath: join(plans, name) })));
    for (const f of late) await store.getState().startUpload(f.id, f.local_path, f.filename);
    double.reset();
    const lateIds = new Set(late.map((f) => f.id));
    const lateFiles = () => store.getState().files.filter((f) => lateIds.has(f.id));
    await waitFor('the forgotten files failed', () => lateFiles().every((f) => f.status === 'failed'));
    assert.deepEqual(lateFiles().map((f) => f.error), late.map(() => 'The service no longer has this file'));

    double.setScript([{ status: 'completed', extraction_method: 'text_layer' }]);
    for (const f of late) await store.getState().retryUpload(f.id, f.local_path, f.filename);
    await waitFor('the forgotten files processed afresh', () => lateFiles().every((f) => f.status === 'completed' && f.extraction_method));
    assert.equal(double.documents().length, late.length);
  } finally {
    globalThis.fetch = trusting;
  }
});

test('a drawing replaced on disk after it was processed is not renamed as the old sheet', async () => {
  double.reset();
  double.setScript([{ status: 'completed', extraction_method: 'text_layer' }]);
  double.setSheet('kept.pdf', { sheet_number: 'S-101', sheet_title: 'ROOF PLAN', extraction_confidence: 0.5 });
  double.setSheet('replaced.pdf', { sheet_number: 'S-102', sheet_title: 'ROOF PLAN LEVEL 2', extraction_confidence: 0.5 });
  const plans = join(work, 'replaced');
  await mkdir(plans);
  for (const name of ['kept.pdf', 'replaced.pdf']) await copyFile(join(fixtures, 'A-101.pdf'), join(plans, name));

  const { store } = await startSession();
  await store.getState().initialize();
  await store.getState().setFilenameTemplate('{sheet_number}');
  const added = await store.getState().addFileEntries(['kept.pdf', 'replaced.pdf'].map((name) => ({ name, localPath: join(plans, name) })));
  for (const f of added) await store.getState().startUpload(f.id, f.local_path, f.filename);
  await waitFor('both processed', () => store.getState().files.every((f) => f.status === 'completed' && f.extraction_method));
  for (const f of added) await store.getState().confirmFile(f.id);

  // Another drawing now lies under the second name.
  const other = await readFile(join(fixtures, 'M-301-table.pdf'));
  await writeFile(join(plans, 'replaced.pdf'), other);
  const results = await store.getState().renameFiles(added.map((f) => f.id));
  assert.deepEqual(
    results.map((r) => [r.outcome, r.filename, r.error]),
    [
      ['renamed', 'S-101.pdf', undefined],
      ['failed', 'replaced.pdf', 'The file has changed since it was processed'],
    ],
  );
  assert.deepEqual((await readdir(plans)).sort(), ['S-101.pdf', 'replaced.pdf']);
  assert.deepEqual(await readFile(join(plans, 'replaced.pdf')), other);
});
