// The PDF editor's worker in Debian's Chromium: stopped once it has been left without jobs,
// and started afresh for the next job, which turns its document as the first did.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { PDFDocument } from 'pdf-lib';
import { startHarnessServer } from './support/harnessPage.mjs';

let harness;

before(async () => {
  harness = await startHarnessServer({
    entries: ['output/rotationWorker.ts', 'output/rotatePdf.worker.ts'],
    include: ['pdf-lib', 'pdfjs-dist/legacy/build/pdf.mjs', 'pdfjs-dist/legacy/build/pdf.worker.mjs'],
  });
});

after(async () => {
  await harness?.close();
});

async function twoPages() {
  const pdf = await PDFDocument.create();
  pdf.addPage([1224, 792]);
  pdf.addPage([792, 1224]);
  return pdf.save();
}

test('a worker stopped while idle is started again, and turns the next document rightly', async () => {
  // Any page of the server will do for an origin; the bare renderer's page is the smallest.
  const { page, close, errors } = await harness.open('/e2e/preview/bare.html', { ready: () => true });
  try {
    const before = errors.length;
    await page.evaluate(async () => {
      const { createRotationWorker, startRotationWorker } = await import('/output/rotationWorker.ts');
      window.workers = { started: 0, stopped: 0 };
      const factory = () => {
        const worker = startRotationWorker();
        window.workers.started++;
        const terminate = worker.terminate.bind(worker);
        worker.terminate = () => {
          window.workers.stopped++;
          terminate();
        };
        return worker;
      };
      window.editor = createRotationWorker(factory, 300);
    });
    const turn = (bytes, degrees) =>
      page.evaluate(
        async ([data, by]) => Array.from(await window.editor.rotate(new Uint8Array(data), by)),
        [Array.from(bytes), degrees],
      );
    const angles = async (bytes) => (await PDFDocument.load(new Uint8Array(bytes))).getPages().map((p) => p.getRotation().angle % 360);
    const source = await twoPages();

    assert.deepEqual(await angles(await turn(source, 90)), [90, 90]);
    await page.waitForFunction(() => window.workers.stopped === 1);
    assert.deepEqual(await page.evaluate(() => window.workers), { started: 1, stopped: 1 });

    // Two jobs at once after the stop share one new worker.
    const [a, b] = await Promise.all([turn(source, 180), turn(source, 270)]);
    assert.deepEqual(await angles(a), [180, 180]);
    assert.deepEqual(await angles(b), [270, 270]);
    assert.equal(await page.evaluate(() => window.workers.started), 2);
    await page.waitForFunction(() => window.workers.stopped === 2);
    assert.deepEqual(errors.slice(before), []);
  } finally {
    await close();
  }
});

test('a worker released as its run ends stops, and a job the moment after turns its document in a new one', async () => {
  const { page, close, errors } = await harness.open('/e2e/preview/bare.html', { ready: () => true });
  try {
    const before = errors.length;
    const source = Array.from(await twoPages());
    // Within one script turn: the first job, the release as it answers, the next job at once.
    const result = await page.evaluate(async (data) => {
      const { createRotationWorker, startRotationWorker } = await import('/output/rotationWorker.ts');
      const workers = { started: 0, stopped: 0 };
      const factory = () => {
        const worker = startRotationWorker();
        workers.started++;
        const terminate = worker.terminate.bind(worker);
        worker.terminate = () => {
          workers.stopped++;
          terminate();
        };
        return worker;
      };
      // An idle time far longer than the test: only the release stops a worker.
      const editor = createRotationWorker(factory, 600_000);
      const first = await editor.rotate(new Uint8Array(data), 90);
      editor.release();
      const stoppedAfterRelease = workers.stopped;
      const second = await editor.rotate(new Uint8Array(data), 270);
      editor.release();
      return { first: Array.from(first), second: Array.from(second), stoppedAfterRelease, workers };
    }, source);
    const angles = async (bytes) => (await PDFDocument.load(new Uint8Array(bytes))).getPages().map((p) => p.getRotation().angle % 360);
    assert.deepEqual(await angles(result.first), [90, 90]);
    assert.deepEqual(await angles(result.second), [270, 270]);
    assert.equal(result.stoppedAfterRelease, 1);
    assert.deepEqual(result.workers, { started: 2, stopped: 2 });
    assert.deepEqual(errors.slice(before), []);
  } finally {
    await close();
  }
});
