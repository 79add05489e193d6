// The service double's faults, CORS, uploads and extraction, seen through the interface's
// own client where the client is the one that meets them.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import https from 'node:https';
import { after, before, beforeEach, describe, test } from 'node:test';
import { startServiceDouble } from '../../tests/service-double/serviceDouble.mjs';
import { loadServiceClient } from './support/serviceClient.mjs';

const fixtures = new URL('../../tests/fixtures/pdf/', import.meta.url);
const APP_ORIGIN = 'http://127.0.0.1:4173';

let double;
let client;

before(async () => {
  double = await startServiceDouble({ port: 0 });
  client = await loadServiceClient(double.apiBase);
});
after(() => double?.close());
beforeEach(() => {
  double.reset();
  client.api.setToken('t1');
  client.api.setReauthHandler(null);
});

/** Upload and confirm a fixture; answers its document id. */
async function uploaded(name, asName = name) {
  const bytes = await readFile(new URL(name, fixtures));
  const ticket = await client.api.requestUploadUrl(asName, bytes.length, 'application/pdf');
  const put = await fetch(ticket.uploadUrl, { method: 'PUT', body: bytes, headers: { 'Content-Type': 'application/pdf' } });
  assert.equal(put.status, 200);
  await client.api.confirmUpload(ticket.documentId, true);
  return ticket.documentId;
}

async function untilExtracted(id) {
  for (let i = 0; i < 10; i++) {
    const [s] = await client.api.getDocumentStatuses([id]);
    if (s.extractionMethod) return s;
  }
  throw new Error('never extracted');
}

async function rejection(promise) {
  try {
    await promise;
  } catch (e) {
    return e;
  }
  assert.fail('expected a rejection');
}

describe('faults reach the client as the service would send them', () => {
  test('a 429 with Retry-After is waited out and retried', async () => {
    double.addFault('status', { kind: '429', retryAfter: '0.05', times: 2 });
    assert.deepEqual(await client.api.getDocumentStatuses(['x']), []);
    assert.equal(double.log().filter((r) => r.path === '/api/v1/documents/status').length, 3);
  });

  test('a 401 is renewed once and the request re-sent with the new token', async () => {
    double.setToken('t2');
    let calls = 0;
    client.api.setReauthHandler(async () => (calls++, 't2'));
    assert.equal(await client.api.portalLink(), `${double.origin}/portal/usage`);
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

  test('credits come with error answers too, and run out', async () => {
    double.setCredits({ balance: 1, low: true });
    await uploaded('A-101.pdf');
    assert.equal(client.CreditsStore.getState().balance, 0);
    const refused = await rejection(client.api.requestUploadUrl('b.pdf', 10, 'application/pdf'));
    assert.equal(refused.status, 402);
    assert.match(refused.message, /out of credits/);
    assert.deepEqual(
      { ...client.CreditsStore.getState(), setCredits: undefined },
      { balance: 0, low: true, setCredits: undefined },
    );
  });
});

describe('uploads', () => {
  test('a PUT with a forged signature, or another content type, is refused', async () => {
    const ticket = await client.api.requestUploadUrl('a.pdf', 3, 'application/pdf');
    const forged = ticket.uploadUrl.replace(/X-Signature=[0-9a-f]/, 'X-Signature=g');
    const put = (url, type) => fetch(url, { method: 'PUT', body: 'pdf', headers: { 'Content-Type': type } });
    assert.equal((await put(forged, 'application/pdf')).status, 403);
    assert.equal((await put(ticket.uploadUrl, 'text/plain')).status, 403);
    const unconfirmed = await rejection(client.api.confirmUpload(ticket.documentId, true));
    assert.equal(unconfirmed.code, 'not_uploaded');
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

describe('extraction', () => {
  test('a page turned by 90 degrees reports its text angle and its corner text', async () => {
    const id = await uploaded('S-201-turned.pdf');
    const status = await untilExtracted(id);
    assert.deepEqual([status.sheetNumber, status.sheetTitle], ['S-201', 'FOUNDATION PLAN']);
    const { ocrData } = await client.api.getDocument(id);
    assert.deepEqual([ocrData.pages[0].width, ocrData.pages[0].height, ocrData.pages[0].angle], [792, 1224, 90]);
  });

  test('the fixture table wins over the corner text, and a script step over both', async () => {
    const fromTable = await untilExtracted(await uploaded('M-301-table.pdf', 'M-301-table.pdf'));
    assert.deepEqual([fromTable.sheetNumber, fromTable.extractionConfidence], ['M-301', 0.97]);

    double.setScript([{ status: 'completed', extraction_method: 'vision', sheet_title: 'ROOF', extraction_confidence: '0.5' }], {
      filename: 'scripted.pdf',
    });
    const scripted = await untilExtracted(await uploaded('A-101.pdf', 'scripted.pdf'));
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
});

describe('CORS', () => {
  test('a preflight from the app origin is admitted with the headers the client sends', async () => {
    const res = await fetch(`${double.apiBase}/documents/status`, {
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
    const limited = await fetch(`${double.apiBase}/documents/status`, { method: 'POST', body: '{}', headers: { Origin: APP_ORIGIN } });
    assert.equal(limited.status, 429);
    assert.equal(limited.headers.get('access-control-expose-headers'), 'Retry-After');
    assert.equal(limited.headers.get('retry-after'), '3');

    const foreign = await fetch(`${double.apiBase}/documents/status`, {
      method: 'OPTIONS',
      headers: { Origin: 'https://elsewhere.test', 'Access-Control-Request-Method': 'POST' },
    });
    assert.equal(foreign.status, 403);
    assert.equal(foreign.headers.get('access-control-allow-origin'), null);
  });
});

test('over HTTPS with a certificate made at start', async () => {
  const secure = await startServiceDouble({ port: 0, https: true, uploadHost: 'uploads.localhost' });
  try {
    const get = (url, options = {}) =>
      new Promise((resolve, reject) => {
        const req = https.request(url, { ca: secure.ca, ...options }, (res) => {
          let text = '';
          res.on('data', (c) => (text += c));
          res.on('end', () => resolve({ status: res.statusCode, text }));
        });
        req.on('error', reject);
        req.end(options.body);
      });
    const ticket = await get(`${secure.apiBase}/documents/upload-url`, {
      method: 'POST',
      body: '{"filename":"a.pdf","file_size":3,"content_type":"application/pdf","app_version":null}',
    });
    assert.equal(ticket.status, 200);
    const { upload_url } = JSON.parse(ticket.text);
    assert.ok(upload_url.startsWith(`https://uploads.localhost:${secure.port}/uploads/`));
    const untrusted = await get(secure.apiBase + '/documents', { ca: undefined }).catch((e) => e);
    assert.ok(untrusted instanceof Error, 'an unknown certificate is not accepted');
  } finally {
    await secure.close();
  }
});
