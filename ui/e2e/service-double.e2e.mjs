// The service double holds requests to the rules the service holds them to; its faults,
// CORS, uploads, extraction and web site are seen through the interface's own client where
// the client is the one that meets them.
import assert from 'node:assert/strict';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import https from 'node:https';
import { after, before, beforeEach, describe, test } from 'node:test';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import {
  CONFIDENCE,
  DEFAULT_TOKEN,
  PROCESSED_PRODUCER,
  startServiceDouble,
} from '../../tests/service-double/serviceDouble.mjs';
import { trustingFetch } from '../../tests/service-double/trustingFetch.mjs';
import { loadServiceClient } from './support/serviceClient.mjs';

const fixtures = new URL('../../tests/fixtures/pdf/', import.meta.url);
const APP_ORIGIN = 'http://127.0.0.1:4173';
const JSON_HEADERS = { 'Content-Type': 'application/json', Accept: 'application/json' };
const HOUR_MS = 3600_000;

let double;
let client;
let fetchOf;

before(async () => {
  double = await startServiceDouble({ port: 0 });
  fetchOf = trustingFetch(double.ca);
  globalThis.fetch = fetchOf;
  client = await loadServiceClient(double.apiBase);
});
after(() => double?.close());
beforeEach(() => {
  double.reset();
  client.api.setToken(DEFAULT_TOKEN);
  client.api.setReauthHandler(null);
});

/** A request as sent by hand: the JSON headers and the token unless told otherwise. */
function send(path, { method = 'POST', headers = {}, body, token = DEFAULT_TOKEN } = {}) {
  const all = { ...JSON_HEADERS, ...(token ? { Authorization: `Bearer ${token}` } : {}), ...headers };
  for (const [k, v] of Object.entries(all)) if (v === null) delete all[k];
  return fetchOf(`${double.apiBase}${path}`, { method, headers: all, body });
}

const put = (url, body, type = 'application/pdf') => fetchOf(url, { method: 'PUT', body, headers: { 'Content-Type': type } });

/** Upload and confirm bytes (a fixture's by default); answers the document id. */
async function uploaded(name, { asName = name, bytes } = {}) {
  bytes ??= await readFile(new URL(name, fixtures));
  const ticket = await client.api.requestUploadUrl(asName, bytes.length, 'application/pdf');
  assert.equal((await put(ticket.uploadUrl, bytes)).status, 200);
  await client.api.confirmUpload(ticket.documentId, true);
  return ticket.documentId;
}

/** The document's status once its script has run to the end. */
async function finished(id) {
  double.advance(HOUR_MS / 60);
  const [s] = await client.api.getDocumentStatuses([id]);
  return s;
}

async function rejection(promise) {
  try {
    await promise;
  } catch (e) {
    return e;
  }
  assert.fail('expected a rejection');
}

/** A one-page drawing with the given lines of text at [x, y] (PDF points, from the bottom), in 14 pt or [size]. */
async function drawing(lines) {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  const page = pdf.addPage([1224, 792]);
  for (const [text, x, y, size = 14] of lines) page.drawText(text, { x, y, size, font });
  return Buffer.from(await pdf.save());
}

describe('faults reach the client as the service would send them', () => {
  test('a 429 with Retry-After is waited out and retried', async () => {
    double.addFault('status', { kind: '429', retryAfter: '0.05', times: 2 });
    assert.deepEqual(await client.api.getDocumentStatuses(['x']), []);
    assert.equal(double.log().filter((r) => r.path === '/api/v1/documents/status').length, 3);
  });

  test('a 401 is renewed once and the request re-sent with the new token', async () => {
    client.api.setToken('t1');
    double.setToken('t2');
    let calls = 0;
    client.api.setReauthHandler(async () => (calls++, 't2'));
    assert.equal(await client.api.portalLink(), `${double.webOrigin}/portal/usage`);
    assert.equal(calls, 1);
    assert.deepEqual(
      double.log().map((r) => r.headers.authorization),
      ['Bearer t1', 'Bearer t2'],
    );
  });

  test('wrong_region, an HTML 502 and a 204 each give what the client makes of them', async () => {
    double.addFault('document', { kind: 'wrong_region' });
    const wrongRegion = await rejection(client.api.getDocument('d'));
    assert.equal(wrongRegion.name, 'ApiException');
    assert.deepEqual([wrongRegion.status, wrongRegion.code], [409, 'wrong_region']);

    double.addFault('status', { kind: 'html502' });
    const html = await rejection(client.api.getDocumentStatuses(['d']));
    assert.ok(html instanceof SyntaxError);

    double.addFault('report', { kind: '204' });
    assert.deepEqual(await client.api.reportDocument('d'), { refunded: false });
  });

  test('a fault for an unknown endpoint is refused, and times 0 never fires', async () => {
    assert.throws(() => double.addFault('stauts', { kind: '401' }), /no endpoint named stauts/);
    assert.throws(() => double.addFault('status', { kind: '401', times: -1 }), /times/);
    const overHttp = await fetchOf(`${double.origin}/__control/faults`, { method: 'POST', body: '{"endpoint":"nope","kind":"401"}' });
    assert.equal(overHttp.status, 400);
    double.addFault('status', { kind: '401', times: 0 });
    assert.deepEqual(await client.api.getDocumentStatuses([]), []);
  });
});

describe('faults in time and in share', () => {
  const statusOf = () => send('/documents/status', { body: JSON.stringify({ ids: [] }) }).then((r) => r.status);
  const abandoned = (promise) =>
    promise.then(
      () => assert.fail('expected no answer'),
      (e) => assert.equal(e.name, 'TimeoutError'),
    );

  test('a confirmation held back is charged at once and answered late, or never', async () => {
    const bytes = await drawing([['A-101', 1100, 40]]);
    const late = await client.api.requestUploadUrl('late.pdf', bytes.length, 'application/pdf');
    assert.equal((await put(late.uploadUrl, bytes)).status, 200);
    double.addFault('confirm', { kind: 'heldBack', ms: 300 });
    const started = Date.now();
    const answer = client.api.confirmUpload(late.documentId, true);
    await new Promise((resolve) => setTimeout(resolve, 100));
    // The work is done before the answer leaves.
    assert.equal(double.credits().balance, 99);
    await answer;
    assert.ok(Date.now() - started >= 300);

    const never = await client.api.requestUploadUrl('never.pdf', bytes.length, 'application/pdf');
    assert.equal((await put(never.uploadUrl, bytes)).status, 200);
    double.addFault('confirm', { kind: 'heldBack' });
    const body = JSON.stringify({ document_id: never.documentId, uploaded: true });
    await abandoned(fetchOf(`${double.apiBase}/documents/confirm`, {
      method: 'POST',
      headers: { ...JSON_HEADERS, Authorization: `Bearer ${DEFAULT_TOKEN}` },
      body,
      signal: AbortSignal.timeout(300),
    }));
    assert.deepEqual(
      double.documents().map((d) => [d.filename, d.confirmed, d.charged]),
      [['late.pdf', true, true], ['never.pdf', true, true]],
    );
    assert.equal(double.credits().balance, 98);
  });

  test('a hang answers nothing and does nothing; a delay answers in full, late', async () => {
    double.addFault('upload-url', { kind: 'hang' });
    const body = JSON.stringify({ filename: 'a.pdf', content_type: 'application/pdf', file_size: 3, app_version: null });
    await abandoned(fetchOf(`${double.apiBase}/documents/upload-url`, {
      method: 'POST',
      headers: { ...JSON_HEADERS, Authorization: `Bearer ${DEFAULT_TOKEN}` },
      body,
      signal: AbortSignal.timeout(300),
    }));
    assert.deepEqual(double.documents(), []);

    double.addFault('upload-url', { kind: 'delay', ms: 250 });
    const started = Date.now();
    const ticket = await client.api.requestUploadUrl('a.pdf', 3, 'application/pdf');
    assert.ok(Date.now() - started >= 250);
    assert.deepEqual(double.documents().map((d) => d.id), [ticket.documentId]);
  });

  test('a share of requests meets the fault for as long as it is in force', async () => {
    double.addFault('status', { status: 500, json: { error: 'server_error', message: 'Boom' }, share: 0.5, forMs: 60_000 });
    const during = [];
    for (let i = 0; i < 6; i++) during.push(await statusOf());
    assert.deepEqual(during, [200, 500, 200, 500, 200, 500]);
    double.advance(60_000);
    assert.deepEqual([await statusOf(), await statusOf()], [200, 200]);

    // A count still ends a fault in force for longer.
    double.addFault('status', { kind: '204', share: 1, forMs: 60_000, times: 1 });
    assert.deepEqual([await statusOf(), await statusOf()], [204, 200]);
  });

  test('timing and share options are checked', () => {
    for (const [fault, rule] of [
      [{ kind: 'delay' }, /delay needs ms/],
      [{ kind: 'heldBack', ms: -1 }, /ms must/],
      [{ kind: '500', share: 0 }, /share/],
      [{ kind: '500', share: 1.5 }, /share/],
      [{ kind: '500', forMs: 0 }, /forMs/],
    ]) {
      assert.throws(() => double.addFault('status', fault), rule);
    }
  });
});

describe('the token', () => {
  test('a request without a token, or with another, is refused with 401 and no credits', async () => {
    for (const token of [null, 'guess']) {
      const res = await send('/documents/upload-url', {
        token,
        body: '{"filename":"a.pdf","file_size":3,"content_type":"application/pdf","app_version":null}',
      });
      assert.equal(res.status, 401, `token ${token}`);
      const body = await res.json();
      assert.equal(body.error, 'unauthorized');
      assert.equal(body.credits, undefined);
    }
    assert.equal(double.documents().length, 0);
  });

  test('told to admit any token, it still refuses none', async () => {
    double.setToken(null);
    assert.equal((await send('/documents/status', { token: 'anything', body: '{"ids":[]}' })).status, 200);
    assert.equal((await send('/documents/status', { token: null, body: '{"ids":[]}' })).status, 401);
  });
});

describe('requests are held to what the service fixes', () => {
  const upload = (fields) => JSON.stringify({ filename: 'a.pdf', file_size: 3, content_type: 'application/pdf', app_version: null, ...fields });
  const cases = [
    ['no Content-Type', '/documents/status', { headers: { 'Content-Type': null }, body: '{"ids":[]}' }, 415],
    ['Accept without JSON', '/documents/status', { headers: { Accept: 'text/html' }, body: '{"ids":[]}' }, 406],
    ['a negative file_size', '/documents/upload-url', { body: upload({ file_size: -1 }) }, 422, /file_size/],
    ['a fractional file_size', '/documents/upload-url', { body: upload({ file_size: 1.5 }) }, 422, /file_size/],
    ['file_size as text', '/documents/upload-url', { body: upload({ file_size: '3' }) }, 422, /file_size/],
    ['no content_type', '/documents/upload-url', { body: '{"filename":"a.pdf","file_size":3,"app_version":null}' }, 422, /exactly/],
    ['no app_version', '/documents/upload-url', { body: '{"filename":"a.pdf","file_size":3,"content_type":"application/pdf"}' }, 422, /exactly/],
    ['keys out of order', '/documents/upload-url', { body: '{"file_size":3,"filename":"a.pdf","content_type":"application/pdf","app_version":null}' }, 422, /order/],
    ['ids that are not texts', '/documents/status', { body: '{"ids":[1]}' }, 422, /ids/],
    ['a JSON null body', '/documents/status', { body: 'null' }, 422, /object/],
    ['a body that is not JSON', '/documents/status', { body: '{"ids":' }, 400, /not JSON/],
    ['no body where one is needed', '/documents/confirm', {}, 422, /required/],
    ['an unknown metadata event', '/documents/d/metadata', { body: '{"fields":{"sheet_title":null},"event":"approved"}' }, 422, /event/],
    ['a confirmation with one field', '/documents/d/metadata', { body: '{"fields":{"sheet_title":"X"},"event":"confirmed"}' }, 422, /both/],
    ['an unknown field', '/documents/d/metadata', { body: '{"fields":{"title":"X"},"event":"corrected"}' }, 422, /fields/],
    ['an event without its time', '/events', { body: '{"events":[{"type":"files_renamed","payload":{"count":1}}]}' }, 422, /events/],
    ['a body on a report', '/documents/d/report', { body: '{}' }, 422, /no body/],
    ['a broken percent-escape', '/documents/%zz', { method: 'GET' }, 400, /path segment/],
  ];
  for (const [what, path, request, status, message] of cases) {
    test(`${what} gets ${status}`, async () => {
      const res = await send(path, request);
      assert.equal(res.status, status);
      const body = await res.json();
      assert.equal(body.error, 'invalid_request');
      if (message) assert.match(body.message, message);
      assert.doesNotMatch(body.message, /\n\s+at /, 'no stack trace');
    });
  }

  test('what the client sends passes every rule', async () => {
    const id = await uploaded('A-101.pdf');
    await client.api.submitMetadata(id, { sheet_number: 'A-101', sheet_title: null }, 'confirmed');
    await client.api.submitMetadata(id, { sheet_title: null }, 'corrected');
    await client.api.postEvents([{ type: 'files_renamed', payload: { count: 1 }, occurred_at: new Date().toISOString() }]);
    await client.api.reportDocument(id);
    await client.api.getDocument(id);
    assert.ok(double.log().every((r) => !r.path.startsWith('/api/') || r.headers.accept === 'application/json'));
  });
});

describe('the object store', () => {
  test('a forged signature, another content type or an expired address is refused', async () => {
    const ticket = await client.api.requestUploadUrl('a.pdf', 3, 'application/pdf');
    const forged = ticket.uploadUrl.replace(/X-Signature=[0-9a-f]/, 'X-Signature=g');
    assert.equal((await put(forged, 'pdf')).status, 403);
    assert.equal((await put(ticket.uploadUrl, 'pdf', 'text/plain')).status, 403);
    double.advance(HOUR_MS);
    const expired = await put(ticket.uploadUrl, 'pdf');
    assert.equal(expired.status, 403);
    assert.match(await expired.text(), /expired/);
    const unconfirmed = await rejection(client.api.confirmUpload(ticket.documentId, true));
    assert.equal(unconfirmed.code, 'not_uploaded');
  });

  test('a chunked PUT gets 411; an empty body only passes for an empty file', async () => {
    const ticket = await client.api.requestUploadUrl('a.pdf', 3, 'application/pdf');
    const chunked = await new Promise((resolve, reject) => {
      const req = https.request(
        ticket.uploadUrl,
        { method: 'PUT', ca: double.ca, headers: { 'Content-Type': 'application/pdf' }, lookup: (_h, _o, cb) => cb(null, [{ address: '127.0.0.1', family: 4 }]) },
        (res) => (res.resume(), resolve(res.statusCode)),
      );
      req.on('error', reject);
      req.write('p');
      req.end('df');
    });
    assert.equal(chunked, 411);
    assert.equal((await put(ticket.uploadUrl, '')).status, 400);
    const empty = await client.api.requestUploadUrl('empty.pdf', 0, 'application/pdf');
    assert.equal((await put(empty.uploadUrl, '')).status, 200);
  });

  test('document ids are escaped on the way and found again', async () => {
    const id = await uploaded('A-101.pdf');
    await client.api.submitMetadata(id, { sheet_title: null }, 'corrected');
    const [doc] = double.documents();
    assert.deepEqual(doc.metadata, [{ fields: { sheet_title: null }, event: 'corrected' }]);
    const missing = await rejection(client.api.getDocument('../uploads/x'));
    assert.equal(missing.status, 404);
    assert.ok(double.log().some((r) => r.path === '/api/v1/documents/..%2Fuploads%2Fx'));
  });
});

describe('the processed copy', () => {
  test('is offered once processed, differs from the original, and both addresses expire', async () => {
    const bytes = await readFile(new URL('A-101.pdf', fixtures));
    const id = await uploaded('A-101.pdf', { bytes });
    const early = await client.api.getDocument(id);
    assert.equal(early.downloadUrl, undefined);
    assert.ok(early.originalDownloadUrl);

    await finished(id);
    const info = await client.api.getDocument(id);
    const original = await fetchOf(info.originalDownloadUrl);
    assert.deepEqual(Buffer.from(await original.arrayBuffer()), bytes);
    const processed = await fetchOf(info.downloadUrl);
    assert.equal(processed.headers.get('content-type'), 'application/pdf');
    const copy = await PDFDocument.load(await processed.arrayBuffer(), { updateMetadata: false });
    assert.equal(copy.getProducer(), PROCESSED_PRODUCER);
    assert.equal(copy.getPageCount(), 1);
    assert.equal((await PDFDocument.load(bytes, { updateMetadata: false })).getProducer(), 'lunvar fixtures');

    double.advance(2 * HOUR_MS);
    for (const url of [info.downloadUrl, info.originalDownloadUrl]) assert.equal((await fetchOf(url)).status, 403);
  });
});

describe('extraction', () => {
  test('stages advance with time, not with requests, and a repeated id is answered once', async () => {
    const id = await uploaded('A-101.pdf');
    const seen = [];
    for (let i = 0; i < 5; i++) {
      const statuses = await client.api.getDocumentStatuses([id, id]);
      assert.equal(statuses.length, 1);
      const again = await client.api.getDocumentStatuses([id]);
      assert.equal(again[0].processingStage, statuses[0].processingStage, 'asking again does not move it on');
      seen.push([statuses[0].status, statuses[0].processingStage, statuses[0].extractionMethod]);
      double.advance(1000);
    }
    assert.deepEqual(seen, [
      ['processing', 'inspecting', null],
      ['processing', 'processing', null],
      ['processing', 'verifying', null],
      ['completed', null, null],
      ['completed', null, 'text_layer'],
    ]);
  });

  test('confidence follows what was read: found in the title block, guessed, or from the table', async (t) => {
    const { AUTO_ACCEPT_THRESHOLD } = await loadServiceClient(double.apiBase, ["export { AUTO_ACCEPT_THRESHOLD } from './pipeline/polling';"]);
    const cornerless = await drawing([['GENERAL NOTES', 48, 730], ['SEE SCHEDULE', 48, 700]]);
    const cases = [
      ['A-101.pdf', {}, 'A-101', CONFIDENCE.titleBlock, true],
      ['M-301-table.pdf', {}, 'M-301', 0.97, true],
      ['notes.pdf', { bytes: cornerless }, 'SEE SCHEDULE', CONFIDENCE.guessed, false],
    ];
    for (const [name, how, number, confidence, automatic] of cases) {
      await t.test(name, async () => {
        const s = await finished(await uploaded(name, how));
        assert.deepEqual([s.sheetNumber, s.extractionConfidence], [number, confidence]);
        assert.equal(s.extractionConfidence >= AUTO_ACCEPT_THRESHOLD, automatic);
      });
    }
  });

  test('the title is read from title blocks of several layouts, never a label; an unsure reading is a guess', async (t) => {
    // Tabloid sheets; the title block in the lower-right corner. [text, x, y, size]
    const layouts = {
      'labels above their values, the number below the title': [
        [['PROJECT', 972, 200, 7], ['HARBOR VIEW CLINIC', 972, 186, 11], ['SHEET TITLE', 972, 160, 7], ['FLOOR PLAN', 972, 142, 16],
          ['SCALE', 972, 110, 7], ['1/8" = 1\'-0"', 972, 98, 9], ['DATE', 1080, 110, 7], ['2026-01-01', 1080, 98, 9],
          ['SHEET', 972, 70, 7], ['A-101', 972, 40, 28]],
        ['A-101', 'FLOOR PLAN', CONFIDENCE.titleBlock],
      ],
      'labels left of their values, the number beside the title': [
        [['TITLE:', 900, 80, 8], ['ROOF PLAN', 950, 80, 14], ['SHEET NO.', 1080, 80, 8], ['A-201', 1130, 76, 20],
          ['DRAWN', 900, 50, 8], ['JK', 950, 50, 9], ['CHECKED', 1000, 50, 8], ['LM', 1060, 50, 9],
          ['SCALE', 900, 35, 8], ['AS NOTED', 950, 35, 9]],
        ['A-201', 'ROOF PLAN', CONFIDENCE.titleBlock],
      ],
      'a title on two lines with no label of its own, the number beside it under its label': [
        [['PROJECT', 900, 150, 7], ['HARBOR VIEW CLINIC', 900, 138, 10],
          ['ENLARGED TOILET ROOM', 900, 100, 15], ['PLANS AND ELEVATIONS', 900, 82, 15],
          ['SHEET', 1110, 120, 7], ['A-501', 1110, 90, 24], ['DATE', 900, 50, 7], ['2026-01-01', 900, 38, 9], ['REV', 1110, 50, 7], ['2', 1110, 38, 9]],
        ['A-501', 'ENLARGED TOILET ROOM PLANS AND ELEVATIONS', CONFIDENCE.titleBlock],
      ],
      'labelled values in one run of text': [
        [['SHEET TITLE: SITE PLAN', 900, 90, 12], ['SCALE: 1:200', 900, 70, 12], ['C-100', 1100, 40, 24]],
        ['C-100', 'SITE PLAN', CONFIDENCE.titleBlock],
      ],
      'two texts of the same size and no label to tell the title': [
        [['NORTH WING', 900, 120, 14], ['PHASE TWO', 900, 60, 14], ['A-301', 1100, 40, 24]],
        ['A-301', 'NORTH WING', CONFIDENCE.guessed],
      ],
      'no sheet number in the block': [
        [['SHEET TITLE', 900, 120, 7], ['DETAILS', 900, 100, 14], ['SEE INDEX', 1100, 40, 10]],
        ['SEE INDEX', 'DETAILS', CONFIDENCE.guessed],
      ],
    };
    for (const [layout, [lines, [number, title, confidence]]] of Object.entries(layouts)) {
      await t.test(layout, async () => {
        const s = await finished(await uploaded('block.pdf', { bytes: await drawing(lines) }));
        assert.deepEqual([s.sheetNumber, s.sheetTitle, s.extractionConfidence], [number, title, confidence]);
      });
    }
  });

  test('bytes that are not a PDF fail with a message', async () => {
    for (const bytes of [Buffer.from('hello, not a drawing'), Buffer.from('%PDF-1.7 and then nothing')]) {
      const s = await finished(await uploaded('x.pdf', { bytes }));
      assert.equal(s.status, 'failed');
      assert.match(s.error, /PDF/);
    }
  });

  test('a page turned by 90 degrees reports its text angle and its corner text', async () => {
    const status = await finished(await uploaded('S-201-turned.pdf'));
    assert.deepEqual([status.sheetNumber, status.sheetTitle], ['S-201', 'FOUNDATION PLAN']);
    const { ocrData } = await client.api.getDocument(status.documentId);
    assert.deepEqual([ocrData.pages[0].width, ocrData.pages[0].height, ocrData.pages[0].angle], [792, 1224, 90]);
  });

  test('a script step wins over what was read', async () => {
    double.setScript([{ status: 'completed', extraction_method: 'vision', sheet_title: 'ROOF', extraction_confidence: '0.5' }], {
      filename: 'scripted.pdf',
    });
    const scripted = await finished(await uploaded('A-101.pdf', { asName: 'scripted.pdf' }));
    assert.deepEqual(
      [scripted.sheetNumber, scripted.sheetTitle, scripted.extractionConfidence, scripted.extractionMethod],
      ['A-101', 'ROOF', 0.5, 'vision'],
    );
  });

  test('a scripted failure carries its text', async () => {
    double.setScript([{ status: 'failed', error: 'Not a drawing' }]);
    const id = await uploaded('A-101.pdf');
    const [status] = await client.api.getDocumentStatuses([id]);
    assert.deepEqual([status.status, status.error], ['failed', 'Not a drawing']);
    assert.equal((await client.api.getDocument(id)).error, 'Not a drawing');
  });

  test('OCR at another resolution scales the page size and the lines alike', async () => {
    const dpi150 = await startServiceDouble({ port: 0, ocrDpi: 150 });
    try {
      const other = await loadServiceClient(dpi150.apiBase);
      other.api.setToken(DEFAULT_TOKEN);
      const bytes = await readFile(new URL('A-101.pdf', fixtures));
      const ticket = await other.api.requestUploadUrl('A-101.pdf', bytes.length, 'application/pdf');
      await put(ticket.uploadUrl, bytes);
      await other.api.confirmUpload(ticket.documentId, true);
      dpi150.advance(HOUR_MS / 60);
      const [page] = (await other.api.getDocument(ticket.documentId)).ocrData.pages;
      assert.deepEqual([page.width, page.height], [2550, 1650]);
      const number = page.lines.find((l) => l.content === 'A-101');
      assert.deepEqual(number.polygon.slice(0, 2), [1100 * (150 / 72), 732 * (150 / 72)].map((n) => Math.round(n * 100) / 100));
    } finally {
      await dpi150.close();
    }
  });
});

describe('credits', () => {
  test('credits come with error answers too, and run out without going below 0', async () => {
    double.setCredits({ balance: 1 });
    const first = await client.api.requestUploadUrl('a.pdf', 3, 'application/pdf');
    const second = await client.api.requestUploadUrl('b.pdf', 3, 'application/pdf');
    for (const t of [first, second]) await put(t.uploadUrl, 'pdf');
    await client.api.confirmUpload(first.documentId, true);
    const refused = await rejection(client.api.confirmUpload(second.documentId, true));
    assert.deepEqual([refused.status, refused.code], [402, 'out_of_credits']);
    assert.match(refused.message, /out of credits/);
    const noTicket = await rejection(client.api.requestUploadUrl('c.pdf', 10, 'application/pdf'));
    assert.equal(noTicket.status, 402);
    assert.deepEqual(double.credits(), { balance: 0, low: true });
    assert.deepEqual(
      { balance: client.CreditsStore.getState().balance, low: client.CreditsStore.getState().low },
      { balance: 0, low: true },
    );
  });

  test('low follows the balance, and a report refunds only a charged document, once', async () => {
    double.setCredits({ balance: 6 });
    const charged = await uploaded('A-101.pdf');
    assert.deepEqual(double.credits(), { balance: 5, low: true });
    const ticket = await client.api.requestUploadUrl('never.pdf', 3, 'application/pdf');
    assert.deepEqual(await client.api.reportDocument(ticket.documentId), { refunded: false });
    assert.deepEqual(await client.api.reportDocument(charged), { refunded: true });
    assert.deepEqual(await client.api.reportDocument(charged), { refunded: false });
    assert.deepEqual(double.credits(), { balance: 6, low: false });
    assert.throws(() => double.setCredits({ balance: -1 }), /balance/);
  });
});

describe('the kept state', () => {
  /** A double on a state folder of its own, with the client pointed at it. */
  async function keeping(dir) {
    const kept = await startServiceDouble({ port: 0, stateDir: dir, stepMs: 1 });
    const other = await loadServiceClient(kept.apiBase);
    other.api.setToken(DEFAULT_TOKEN);
    return { kept, api: other.api };
  }

  test('documents, credits, reports and processed copies come back after a restart; a reset forgets them', async (t) => {
    const dir = await mkdtemp(join(tmpdir(), 'double-state-'));
    t.after(() => rm(dir, { recursive: true, force: true }));
    const bytes = await readFile(new URL('A-101.pdf', fixtures));
    let { kept, api } = await keeping(dir);
    const ids = [];
    for (const name of ['A-101.pdf', 'second.pdf']) {
      const ticket = await api.requestUploadUrl(name, bytes.length, 'application/pdf');
      assert.equal((await put(ticket.uploadUrl, bytes)).status, 200);
      await api.confirmUpload(ticket.documentId, true);
      ids.push(ticket.documentId);
    }
    await api.reportDocument(ids[1]);
    const before = await api.getDocument(ids[0]);
    await kept.close();

    ({ kept, api } = await keeping(dir));
    try {
      const list = await (await fetchOf(`${kept.apiBase}/documents`, { headers: { ...JSON_HEADERS, Authorization: `Bearer ${DEFAULT_TOKEN}` } })).json();
      assert.deepEqual(list.data.map((d) => [d.document_id, d.filename, d.status]), [
        [ids[0], 'A-101.pdf', 'completed'],
        [ids[1], 'second.pdf', 'completed'],
      ]);
      assert.deepEqual(list.credits, { balance: 99, low: false }, 'two charged, one refunded');
      assert.ok(list.data[1].reported_at);
      const info = await api.getDocument(ids[0]);
      assert.deepEqual([info.sheetNumber, info.sheetTitle], [before.sheetNumber, before.sheetTitle], 'read again from the kept bytes');
      const copy = await PDFDocument.load(await (await fetchOf(info.downloadUrl)).arrayBuffer(), { updateMetadata: false });
      assert.equal(copy.getProducer(), PROCESSED_PRODUCER);
      // An address handed out before the restart still verifies (only the port moved here).
      const old = new URL(before.downloadUrl);
      old.port = String(kept.port);
      assert.equal((await fetchOf(old.href)).status, 200);

      kept.reset();
      await kept.close();
      ({ kept, api } = await keeping(dir));
      assert.deepEqual(kept.documents(), []);
      assert.deepEqual(kept.credits(), { balance: 100, low: false });
    } finally {
      await kept.close();
    }
  });

  test('a state that cannot be read stops the double, naming the folder to delete', async (t) => {
    const dir = await mkdtemp(join(tmpdir(), 'double-state-'));
    t.after(() => rm(dir, { recursive: true, force: true }));
    await writeFile(join(dir, 'state.json'), '{"version": 1, "documents": [');
    await assert.rejects(startServiceDouble({ port: 0, stateDir: dir }), (e) => e.message.includes(`delete ${dir}`));
  });
});

describe('the web site', () => {
  test('serves a feed of well-formed releases whose pages are there', async () => {
    const feed = await (await fetchOf(`${double.webOrigin}/whats-new.json`, { headers: { Origin: 'lunvar://localhost' } })).json();
    assert.ok(feed.releases.length >= 2);
    for (const r of feed.releases) {
      assert.deepEqual(Object.keys(r).sort(), ['date', 'embedUrl', 'feature', 'headline', 'summary', 'url', 'version']);
      assert.ok(r.summary.length > 0 && r.summary.every((s) => typeof s === 'string' && s));
      for (const address of [r.url, r.embedUrl]) {
        assert.ok(address.startsWith(`${double.webOrigin}/`));
        const page = await fetchOf(address);
        assert.equal(page.status, 200);
        assert.match(await page.text(), new RegExp(r.headline));
      }
    }
    assert.ok(feed.releases.some((r) => r.version === '0.6.1' && r.feature === true));
    assert.equal((await fetchOf(`${double.webOrigin}/releases/9.9.9`)).status, 404);
  });

  test('serves a feed set by a test as given, and the usage page the portal link names', async () => {
    double.setFeed({ releases: {} });
    assert.deepEqual(await (await fetchOf(`${double.webOrigin}/whats-new.json`)).json(), { releases: {} });
    const usage = await client.api.portalLink();
    assert.equal(new URL(usage).hostname, 'localhost');
    assert.equal((await fetchOf(usage)).status, 200);
  });
});

describe('CORS', () => {
  test('a preflight from the app origin is admitted with the headers the client sends', async () => {
    const res = await fetchOf(`${double.apiBase}/documents/status`, {
      method: 'OPTIONS',
      headers: {
        Origin: APP_ORIGIN,
        'Access-Control-Request-Method': 'POST',
        'Access-Control-Request-Headers': 'authorization,content-type',
      },
    });
    assert.equal(res.status, 204);
    assert.equal(res.headers.get('access-control-allow-origin'), APP_ORIGIN);
    assert.match(res.headers.get('access-control-allow-headers'), /Authorization/);
    assert.match(res.headers.get('access-control-allow-headers'), /Content-Type/);
  });

  test('answers expose Retry-After to the page; other origins get no grant', async () => {
    double.addFault('status', { kind: '429', retryAfter: '3' });
    const limited = await send('/documents/status', { body: '{}', headers: { Origin: APP_ORIGIN } });
    assert.equal(limited.status, 429);
    assert.equal(limited.headers.get('access-control-expose-headers'), 'Retry-After');
    assert.equal(limited.headers.get('retry-after'), '3');

    const foreign = await fetchOf(`${double.apiBase}/documents/status`, {
      method: 'OPTIONS',
      headers: { Origin: 'https://elsewhere.test', 'Access-Control-Request-Method': 'POST' },
    });
    assert.equal(foreign.status, 403);
    assert.equal(foreign.headers.get('access-control-allow-origin'), null);
  });
});

test('serves HTTPS with the kept certificate, and hands out upload addresses on *.localhost', async () => {
  const second = await startServiceDouble({ port: 0 });
  try {
    assert.equal(second.ca, double.ca, 'the certificate is made once and kept');
    const ticket = await client.api.requestUploadUrl('a.pdf', 3, 'application/pdf');
    assert.ok(ticket.uploadUrl.startsWith(`https://uploads.localhost:${double.port}/uploads/`));
    const untrusted = await new Promise((resolve) => {
      https.get(`${second.apiBase}/documents`, (res) => resolve(res.statusCode)).on('error', resolve);
    });
    assert.ok(untrusted instanceof Error, 'an unknown certificate is not accepted');
  } finally {
    await second.close();
  }
});
