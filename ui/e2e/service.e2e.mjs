// One file through the service double with the interface's own client: upload URL, PUT,
// confirm, the status sequence, and the document with the OCR of its text layer.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';
import { PDFDocument } from 'pdf-lib';
import { PROCESSED_PRODUCER, startServiceDouble } from '../../tests/service-double/serviceDouble.mjs';
import { trustingFetch } from '../../tests/service-double/trustingFetch.mjs';
import { loadServiceClient } from './support/serviceClient.mjs';

const fixture = new URL('../../tests/fixtures/pdf/A-101.pdf', import.meta.url);

let double;
let client;

before(async () => {
  double = await startServiceDouble({ port: 0, credits: { balance: 10 }, token: 'e2e-token' });
  globalThis.fetch = trustingFetch(double.ca);
  client = await loadServiceClient(double.apiBase);
  client.api.setToken('e2e-token');
});
after(() => double?.close());

test('a drawing goes from upload to a completed document with OCR', async () => {
  const { api, CreditsStore } = client;
  const bytes = await readFile(fixture);

  const ticket = await api.requestUploadUrl('A-101.pdf', bytes.length, 'application/pdf');
  assert.match(ticket.documentId, /^[0-9a-f-]{36}$/);
  assert.ok(ticket.uploadUrl.startsWith(`https://uploads.localhost:${double.port}/uploads/`));
  assert.equal(typeof ticket.expiresAt, 'string');

  const put = await fetch(ticket.uploadUrl, { method: 'PUT', body: bytes, headers: { 'Content-Type': 'application/pdf' } });
  assert.equal(put.status, 200);

  await api.confirmUpload(ticket.documentId, true);
  assert.deepEqual(
    { balance: CreditsStore.getState().balance, low: CreditsStore.getState().low },
    { balance: 9, low: false },
  );

  // The double moves a document on with its clock; each poll here is one step later.
  const poll = async () => {
    const statuses = await api.getDocumentStatuses([ticket.documentId]);
    assert.equal(statuses.length, 1);
    double.advance(1000);
    return statuses[0];
  };
  for (const stage of ['inspecting', 'processing', 'verifying']) {
    const step = await poll();
    assert.deepEqual([step.status, step.processingStage], ['processing', stage]);
  }

  const withoutMethod = await poll();
  assert.equal(withoutMethod.status, 'completed');
  assert.equal(withoutMethod.extractionMethod, null);
  assert.equal(withoutMethod.pages, 1);

  const withMethod = await poll();
  assert.equal(withMethod.status, 'completed');
  assert.equal(withMethod.extractionMethod, 'text_layer');
  assert.equal(withMethod.sheetNumber, 'A-101');
  assert.equal(withMethod.sheetTitle, 'FLOOR PLAN - LEVEL 1');
  assert.equal(withMethod.extractionConfidence > 0.9, true, 'a number found in the title block is read with confidence');

  const info = await api.getDocument(ticket.documentId);
  assert.equal(info.status, 'completed');
  assert.equal(info.filename, 'A-101.pdf');
  assert.equal(info.fileSizeMb, 0);
  assert.equal(info.sheetNumber, 'A-101');
  const [page] = info.ocrData.pages;
  assert.deepEqual([page.pageNumber, page.width, page.height, page.angle], [1, 1224, 792, 0]);
  const number = page.lines.find((l) => l.content === 'A-101');
  assert.ok(number, 'the sheet number is one of the OCR lines');
  assert.equal(number.polygon.length, 8);
  // Drawn at x 1100, baseline 36 pt from the bottom in 24 pt type: top-left is 792 - 60 down.
  assert.deepEqual(number.polygon.slice(0, 2), [1100, 732]);

  const processed = await fetch(info.downloadUrl);
  assert.equal(processed.headers.get('content-type'), 'application/pdf');
  const copy = await PDFDocument.load(await processed.arrayBuffer(), { updateMetadata: false });
  assert.equal(copy.getProducer(), PROCESSED_PRODUCER, 'the searchable copy, not the original');
  const original = await fetch(info.originalDownloadUrl);
  assert.deepEqual(Buffer.from(await original.arrayBuffer()), bytes);

  const upload = double.log().find((r) => r.path === '/api/v1/documents/upload-url');
  assert.equal(
    upload.body,
    `{"filename":"A-101.pdf","file_size":${bytes.length},"content_type":"application/pdf","app_version":null}`,
  );
  assert.equal(upload.headers.authorization, 'Bearer e2e-token');
});
