// The preview pane in Debian's Chromium: loading, drawing, zoom, marquee, pan and the
// toolbar, on a page that mounts the pane alone (browser mode, the service stubbed).
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { PDFDocument, rgb } from 'pdf-lib';
import { startHarnessServer } from './support/harnessPage.mjs';

const ui = dirname(dirname(fileURLToPath(import.meta.url)));
let harness;
let browser;
let work;
let base;

/** A page of the given size: a grey border, and a red block in the lower-right corner. */
async function sheetPdf(width, height, pages = 1) {
  const pdf = await PDFDocument.create();
  pdf.setCreationDate(new Date('2026-01-01T00:00:00Z'));
  for (let n = 0; n < pages; n++) {
    const page = pdf.addPage([width, height]);
    page.drawRectangle({ x: 10, y: 10, width: width - 20, height: height - 20, borderWidth: 4, borderColor: rgb(0.4, 0.4, 0.4) });
    page.drawRectangle({ x: width - 120, y: 20, width: 100, height: 60, color: rgb(0.9, 0, 0) });
  }
  return pdf.save();
}

const files = {};
async function fixture(name, bytes) {
  await writeFile(join(work, name), bytes);
  files[name] = `/@fs${join(work, name)}`;
}

before(async () => {
  work = await mkdtemp(join(tmpdir(), 'preview-e2e-'));
  await fixture('A-101.pdf', await sheetPdf(1224, 792));
  await fixture('A-102.pdf', await sheetPdf(1224, 792));
  await fixture('three.pdf', await sheetPdf(1224, 792, 3));
  await fixture('wide.pdf', await sheetPdf(3000, 2000));
  await fixture('scan.pdf', new TextEncoder().encode('%PDF-1.4\n1 0 obj << /Type /XObject /Width 20000 /Height 12501 >>\n'));
  await fixture('broken.pdf', new TextEncoder().encode('this is not a PDF at all'));
  await fixture('empty.pdf', new Uint8Array(0));
  harness = await startHarnessServer({ entries: ['e2e/preview/previewHarness.tsx'], allow: [ui, work] });
  ({ base, browser } = harness);
});

after(async () => {
  await harness?.close();
  if (work) await rm(work, { recursive: true, force: true });
});

async function openHarness({ deviceScaleFactor = 1 } = {}) {
  const { page, close } = await harness.open('/e2e/preview/index.html', {
    viewport: { width: 1000, height: 700 },
    deviceScaleFactor,
    // As the host's local-file address answers for a file that is not there.
    prepare: async (page) => {
      await page.route('**/missing/**', (route) => route.fulfill({ status: 404, body: 'not found' }));
      // Counts the page's workers: started, and still running.
      await page.addInitScript(() => {
        const Base = window.Worker;
        window.workers = { started: 0, live: 0 };
        window.Worker = class extends Base {
          constructor(...args) {
            super(...args);
            window.workers.started++;
            window.workers.live++;
          }
          terminate() {
            if (!this.stopped) window.workers.live--;
            this.stopped = true;
            super.terminate();
          }
        };
      });
    },
  });
  // Counts the finished renders (each swaps which canvas is in front) and the times a sheet
  // became visible.
  await page.evaluate(() => {
    window.renders = 0;
    window.shows = 0;
    let visible = false;
    new MutationObserver((records) => {
      for (const r of records) {
        if (r.attributeName === 'data-front' && r.target.hasAttribute('data-front')) window.renders++;
        if (r.target.hasAttribute('data-page-wrapper')) {
          const now = getComputedStyle(r.target).visibility === 'visible';
          if (now && !visible) window.shows++;
          visible = now;
        }
      }
    }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['data-front', 'class'] });
  });
  return { page, close };
}

function doc(name, over = {}) {
  return { fileId: name, filename: name, status: 'completed', localPath: files[name], rotation: null, ...over };
}

const setDocument = (page, d) => page.evaluate((value) => window.harness.setDocument(value), d);
const waitShown = (page) =>
  page.waitForFunction(() => {
    const wrapper = document.querySelector('[data-page-wrapper]');
    return wrapper && getComputedStyle(wrapper).visibility === 'visible';
  });
const messageText = (page) => page.locator('[data-preview-message] [data-message-text]').innerText();
const percent = (page) => page.locator('[data-zoom-percent]').innerText();
const viewport = (page) =>
  page.evaluate(() => {
    const v = document.querySelector('[data-preview-viewport]');
    const w = document.querySelector('[data-page-wrapper]');
    const c = document.querySelector('canvas[data-front]');
    return {
      left: v.scrollLeft,
      top: v.scrollTop,
      maxLeft: v.scrollWidth - v.clientWidth,
      maxTop: v.scrollHeight - v.clientHeight,
      width: v.clientWidth,
      height: v.clientHeight,
      wrapperWidth: parseFloat(w.style.width),
      wrapperHeight: parseFloat(w.style.height),
      bitmap: [c.width, c.height],
    };
  });
const renders = (page) => page.evaluate(() => window.renders);

/** Opens a sheet with the snap setting as given and waits until it is drawn and placed. */
async function show(page, d, { pin = false } = {}) {
  await page.evaluate((on) => window.harness.setPin(on), pin);
  const shows = await page.evaluate(() => window.shows);
  await setDocument(page, d);
  await page.waitForFunction((n) => window.shows > n, shows);
  // The placement and the snap run in the animation frames after the first drawing.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))));
}

describe('loading', () => {
  test('no document shows only the empty message', async () => {
    const { page, close } = await openHarness();
    await page.getByText('Select a file to preview it here').waitFor();
    assert.equal(await page.locator('[data-viewer-toolbar]').count(), 0);
    await close();
  });

  test('a sheet is drawn, opening at zoom 1 at its lower-right corner', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('A-101.pdf'), { pin: true });
    const v = await viewport(page);
    assert.deepEqual([v.wrapperWidth, v.wrapperHeight], [1224, 792]);
    assert.deepEqual(v.bitmap, [1224, 792]);
    assert.equal(v.left, v.maxLeft);
    assert.equal(v.top, v.maxTop);
    assert.equal(await percent(page), '100%');
    // The red block of the lower-right corner is drawn where the page puts it.
    const pixel = await page.evaluate(() => {
      const c = document.querySelector('canvas[data-front]');
      return Array.from(c.getContext('2d').getImageData(c.width - 70, c.height - 50, 1, 1).data);
    });
    assert.ok(pixel[0] > 200 && pixel[1] < 40 && pixel[2] < 40, `lower-right pixel ${pixel}`);
    // A one-page PDF has no page group.
    assert.equal(await page.getByRole('button', { name: 'Next page' }).count(), 0);
    await close();
  });

  test('three key changes within the settle time load only the last sheet', async () => {
    const { page, close } = await openHarness();
    const fetched = [];
    page.on('request', (r) => r.url().endsWith('.pdf') && fetched.push(r.url().split('/').pop()));
    await page.evaluate(
      ([a, b, c]) => {
        window.harness.setDocument(a);
        setTimeout(() => window.harness.setDocument(b), 40);
        setTimeout(() => window.harness.setDocument(c), 80);
      },
      [doc('A-101.pdf'), doc('wide.pdf'), doc('A-102.pdf')],
    );
    await waitShown(page);
    assert.deepEqual(fetched, ['A-102.pdf']);
    // A change of PDF draws the new one even at the same zoom and rotation.
    await show(page, doc('A-101.pdf'));
    await page.locator('[data-viewer-toolbar]').getByText('A-101.pdf').waitFor();
    await close();
  });

  test('a missing local file loads the service copy, saying so meanwhile', async () => {
    const { page, close } = await openHarness();
    await page.route('**/original/A-101.pdf', async (route) => {
      await page.waitForFunction(() => window.releaseOriginal === true);
      await route.fulfill({ path: join(work, 'A-101.pdf'), contentType: 'application/pdf' });
    });
    await page.evaluate((url) => window.harness.setService({ 'doc-1': { originalDownloadUrl: url } }), `${base}/original/A-101.pdf`);
    await setDocument(page, doc('gone.pdf', { localPath: "'/missing/gone.pdf'", documentId: 'doc-1' }));
    await page.getByText('Loading from the cloud…').waitFor();
    await page.evaluate(() => (window.releaseOriginal = true));
    await waitShown(page);
    await close();
  });

  const failures = [
    [
      'no document id: no service call, the original is missing',
      () => doc('gone.pdf', { localPath: "'/missing/gone.pdf'" }),
      'This file’s original is no longer available — it may have been moved, renamed, or deleted.',
    ],
    [
      'the service has no copy',
      () => doc('gone.pdf', { localPath: "'/missing/gone.pdf'", documentId: 'unknown' }),
      'This file’s original is no longer available — it may have been moved, renamed, or deleted.',
    ],
    [
      'an empty local file counts as no bytes',
      () => doc('empty.pdf'),
      'This file’s original is no longer available — it may have been moved, renamed, or deleted.',
    ],
    [
      'an oversized scan never reaches the renderer',
      () => doc('scan.pdf'),
      'This sheet can’t be previewed — its embedded scan is too high-resolution to render here. It will still be renamed and saved normally.',
    ],
    ['a file that is not a PDF', () => doc('broken.pdf'), /^Couldn’t open this PDF: ./],
  ];
  for (const [name, makeDoc, want] of failures) {
    test(name, async () => {
      const d = makeDoc();
      const { page, close } = await openHarness();
      await setDocument(page, d);
      await page.waitForFunction(() => {
        const m = document.querySelector('[data-preview-message]');
        return m && !m.innerText.startsWith('Loading');
      });
      const text = await messageText(page);
      if (want instanceof RegExp) assert.match(text, want);
      else assert.equal(text, want);
      if (!d.documentId) assert.deepEqual(await page.evaluate(() => window.harness.log.serviceCalls), []);
      // The toolbar still names the file.
      await page.locator('[data-viewer-toolbar]').getByText(d.filename).waitFor();
      await close();
    });
  }
});

describe('view control', () => {
  test('zoom buttons step by 1.25 and 0.8 and draw once each; the limits draw nothing', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('A-101.pdf'));
    const before = await renders(page);
    await page.getByRole('button', { name: 'Zoom in' }).click();
    await page.waitForFunction((n) => window.renders === n + 1, before);
    assert.equal(await percent(page), '125%');
    assert.equal((await viewport(page)).wrapperWidth, 1530);
    await page.getByRole('button', { name: 'Zoom out' }).click();
    await page.waitForFunction((n) => window.renders === n + 2, before);
    assert.equal(await percent(page), '100%');
    // Up to the top: 1.25^14 > 20.
    for (let i = 0; i < 14; i++) await page.evaluate(() => window.harness.handle().zoomIn());
    await page.waitForFunction(() => document.querySelector('[data-zoom-percent]').innerText === '2000%');
    const atTop = await renders(page);
    await page.evaluate(() => window.harness.handle().zoomIn());
    await page.waitForTimeout(300);
    assert.equal(await renders(page), atTop);
    // The bitmap stays within 4096 device pixels while the page is 24480 CSS pixels wide.
    await page.waitForFunction(() => document.querySelector('canvas[data-front]').width === 4096);
    assert.equal((await viewport(page)).wrapperWidth, 24480);
    await close();
  });

  test('fit width and fit page leave a 24 px margin', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('wide.pdf'));
    const { width, height } = await viewport(page);
    // Each fit draws once; its drawing lands a little later, on a busy machine later still.
    const before = await renders(page);
    await page.getByRole('button', { name: 'Fit to width' }).click();
    assert.ok(Math.abs((await viewport(page)).wrapperWidth - (width - 24)) < 0.01);
    await page.waitForFunction((k) => window.renders === k + 1, before);
    await page.getByRole('button', { name: 'Fit to page' }).click();
    await page.waitForFunction((k) => window.renders === k + 2, before);
    const v = await viewport(page);
    const want = Math.min((v.width - 24) / 3000, (v.height - 24) / 2000);
    assert.ok(Math.abs(v.wrapperHeight - 2000 * want) < 0.01);
    // Already fitting: only the scroll is re-placed, nothing is drawn again.
    const n = await renders(page);
    await page.evaluate(() => window.harness.handle().fitPage());
    await page.waitForTimeout(300);
    assert.equal(await renders(page), n);
    await close();
  });

  test('four Ctrl+wheel steps zoom out to 0.9418^4 about the pointer and draw once', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('wide.pdf'));
    await page.evaluate(() => {
      const v = document.querySelector('[data-preview-viewport]');
      v.scrollLeft = 1000;
      v.scrollTop = 600;
    });
    const box = await page.locator('[data-preview-viewport]').boundingBox();
    const at = { x: box.x + 200, y: box.y + 150 };
    const before = await viewport(page);
    const n = await renders(page);
    await page.mouse.move(at.x, at.y);
    await page.keyboard.down('Control');
    for (let i = 0; i < 4; i++) await page.mouse.wheel(0, 100);
    await page.keyboard.up('Control');
    // During the gesture the percentage follows at once.
    await page.waitForFunction(() => document.querySelector('[data-zoom-percent]').innerText === '79%');
    await page.waitForFunction((k) => window.renders === k + 1, n);
    await page.waitForTimeout(400);
    assert.equal(await renders(page), n + 1);
    const v = await viewport(page);
    const z = Math.exp(-0.0015 * 160);
    assert.ok(Math.abs(v.wrapperWidth - 3000 * z) < 0.01);
    // The page point under the pointer stays under it.
    const fx = (before.left + 200) / 3000;
    assert.ok(Math.abs(fx * 3000 * z - v.left - 200) <= 1, `${fx * 3000 * z - v.left}`);
    await close();
  });

  test('a plain wheel scrolls instead of zooming', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('wide.pdf'));
    await page.evaluate(() => (document.querySelector('[data-preview-viewport]').scrollTop = 0));
    const box = await page.locator('[data-preview-viewport]').boundingBox();
    await page.mouse.move(box.x + 100, box.y + 100);
    await page.mouse.wheel(0, 200);
    await page.waitForFunction(() => document.querySelector('[data-preview-viewport]').scrollTop > 0);
    assert.equal(await percent(page), '100%');
    await close();
  });

  test('synthetic pinch gestures zoom and stop at 20', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('A-101.pdf'));
    await page.evaluate(() => window.harness.handle().zoomIn());
    const fire = (type, scale) =>
      page.evaluate(
        ([t, s]) => {
          const v = document.querySelector('[data-preview-viewport]');
          const r = v.getBoundingClientRect();
          const e = new Event(t, { bubbles: true, cancelable: true });
          Object.assign(e, { scale: s, clientX: r.left + 100, clientY: r.top + 100 });
          v.dispatchEvent(e);
          return e.defaultPrevented;
        },
        [type, scale],
      );
    for (let i = 0; i < 5; i++) await page.evaluate(() => window.harness.handle().zoomIn());
    // 1.25^6 ≈ 3.81; a pinch of 3 then 6 asks for 22.9, held at 20.
    assert.equal(await fire('gesturestart', 1), true);
    assert.equal(await fire('gesturechange', 3), true);
    // While a gesture runs the percentage follows the slider's whole positions: 11.44 shows as 11.17.
    await page.waitForFunction(() => document.querySelector('[data-zoom-percent]').innerText === '1117%');
    assert.equal(await fire('gesturechange', 6), true);
    assert.equal(await fire('gestureend', 6), true);
    await page.waitForFunction(() => document.querySelector('[data-zoom-percent]').innerText === '2000%');
    await close();
  });

  test('a Shift-drag marquee zooms the boxed area; a 7 px wide box does nothing', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('wide.pdf'));
    const box = await page.locator('[data-preview-viewport]').boundingBox();
    const drag = async (x0, y0, x1, y1, shift) => {
      await page.mouse.move(box.x + x0, box.y + y0);
      if (shift) await page.keyboard.down('Shift');
      await page.mouse.down();
      await page.mouse.move(box.x + x1, box.y + y1, { steps: 4 });
      await page.mouse.up();
      if (shift) await page.keyboard.up('Shift');
    };
    // Marquee mode on: a thin box does nothing and leaves the mode on.
    await page.getByRole('button', { name: 'Marquee zoom' }).click();
    await drag(100, 100, 107, 400, false);
    assert.equal(await percent(page), '100%');
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('[data-preview-viewport]')).cursor), 'crosshair');
    // A box in marquee mode zooms and turns the mode off.
    await drag(100, 100, 300, 200, false);
    const v = await viewport(page);
    const factor = Math.min((v.width - 24) / 200, (v.height - 24) / 100);
    assert.ok(Math.abs(v.wrapperWidth - 3000 * factor) < 0.5, `${v.wrapperWidth} vs ${3000 * factor}`);
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('[data-preview-viewport]')).cursor), 'grab');
    // Shift-drag with the mode off zooms and leaves it off.
    await page.evaluate(() => window.harness.handle().actualSize());
    await drag(100, 100, 200, 150, true);
    assert.notEqual(await percent(page), '100%');
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('[data-preview-viewport]')).cursor), 'grab');
    await close();
  });

  test('dragging pans the page with the pointer; panBy scrolls', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('wide.pdf'));
    await page.evaluate(() => {
      const v = document.querySelector('[data-preview-viewport]');
      v.scrollLeft = 500;
      v.scrollTop = 500;
    });
    const box = await page.locator('[data-preview-viewport]').boundingBox();
    await page.mouse.move(box.x + 300, box.y + 300);
    await page.mouse.down();
    await page.mouse.move(box.x + 200, box.y + 250, { steps: 5 });
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('[data-preview-viewport]')).cursor), 'grabbing');
    await page.mouse.up();
    let v = await viewport(page);
    assert.deepEqual([v.left, v.top], [600, 550]);
    await page.evaluate(() => window.harness.handle().panBy(-100, 50));
    v = await viewport(page);
    assert.deepEqual([v.left, v.top], [500, 600]);
    assert.equal(await page.evaluate(() => window.harness.handle().viewportHasFocus()), true);
    await page.getByRole('button', { name: 'Zoom in' }).focus();
    assert.equal(await page.evaluate(() => window.harness.handle().viewportHasFocus()), false);
    await close();
  });

  test('a context-menu request over the viewport is reported with its window point', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('A-101.pdf'));
    const box = await page.locator('[data-preview-viewport]').boundingBox();
    // Seen last, after the pane's own handler.
    await page.evaluate(() => window.addEventListener('contextmenu', (e) => (window.menuPrevented = e.defaultPrevented)));
    await page.mouse.click(box.x + 50, box.y + 60, { button: 'right' });
    await page.waitForFunction(() => window.menuPrevented !== undefined);
    assert.equal(await page.evaluate(() => window.menuPrevented), true);
    assert.deepEqual(await page.evaluate(() => window.harness.log.contextMenus), [[box.x + 50, box.y + 60]]);
    await close();
  });

  test('the view carries from sheet to sheet with the snap setting off', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('wide.pdf'));
    const cases = [
      ['3 % of the range opens at the left edge', 0.03, (v) => v.left === 0],
      ['97 % opens at the right edge', 0.97, (v) => v.left === v.maxLeft],
      ['in between keeps the page fraction at the centre', 0.5, (v) => Math.abs((v.left + v.width / 2) / 3000 - 0.5) < 0.002],
    ];
    let current = 'wide.pdf';
    for (const [name, at, check] of cases) {
      // Recording waits out the freeze that follows a load: scroll until the memory has it.
      await page.waitForFunction(
        (f) => {
          const v = document.querySelector('[data-preview-viewport]');
          window.jiggle = window.jiggle ? 0 : 1;
          v.scrollLeft = Math.round((v.scrollWidth - v.clientWidth) * f) + window.jiggle;
          const m = window.harness.memory();
          return f < 0.05 ? m.x.mode === 'start' : f > 0.95 ? m.x.mode === 'end' : m.x.mode === 'center';
        },
        at,
        { polling: 100 },
      );
      current = current === 'wide.pdf' ? 'wide-2.pdf' : 'wide.pdf';
      await show(page, { ...doc('wide.pdf'), fileId: current });
      const seen = await viewport(page);
      assert.ok(check(seen), `${name}: ${JSON.stringify(seen)} ${JSON.stringify(await page.evaluate(() => window.harness.memory()))}`);
    }
    await close();
  });

  test('a 3000 × 2000 page at pixel ratio 2 is drawn into a 4096 × 2731 bitmap', async () => {
    const { page, close } = await openHarness({ deviceScaleFactor: 2 });
    await show(page, doc('wide.pdf'));
    assert.deepEqual((await viewport(page)).bitmap, [4096, 2731]);
    await close();
  });
});

describe('toolbar', () => {
  test('page navigation and the page field', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('three.pdf'));
    const prev = page.getByRole('button', { name: 'Previous page' });
    const next = page.getByRole('button', { name: 'Next page' });
    const field = page.getByRole('textbox', { name: 'Page number' });
    // The field shows a change once React has drawn it.
    const valueBecomes = async (locator, want) => {
      for (let i = 0; i < 250 && (await locator.inputValue()) !== want; i++) await page.waitForTimeout(20);
      assert.equal(await locator.inputValue(), want);
    };
    assert.equal(await prev.isDisabled(), true);
    await next.click();
    await valueBecomes(field, '2');
    await field.fill('');
    await field.pressSequentially('12a3b4');
    await valueBecomes(field, '1234');
    await field.press('Enter');
    await valueBecomes(field, '3');
    assert.equal(await next.isDisabled(), true);
    await page.evaluate(() => window.harness.handle().pageNext());
    await valueBecomes(field, '3');
    await field.fill('');
    await field.press('Enter');
    await valueBecomes(field, '3');
    await page.evaluate(() => window.harness.handle().pagePrev());
    await valueBecomes(field, '2');
    await close();
  });

  test('a tooltip shows the shortcut as a key', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('A-101.pdf'));
    await page.getByRole('button', { name: 'Zoom in' }).hover();
    const tip = page.getByRole('tooltip');
    await tip.waitFor();
    assert.equal(await tip.locator('kbd').innerText(), 'Ctrl+=');
    assert.match(await tip.innerText(), /^Zoom in/);
    await close();
  });

  test('four quarter turns come back to 0 and redraw the page turned', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('A-101.pdf'));
    const rotate = page.getByRole('button', { name: 'Rotate 90° clockwise' });
    await rotate.click();
    await page.waitForFunction(() => document.querySelector('canvas[data-front]').width === 792);
    await rotate.click();
    await page.evaluate(() => window.harness.handle().rotateCW());
    await page.evaluate(() => window.harness.handle().rotateCW());
    assert.deepEqual(await page.evaluate(() => window.harness.log.rotations), [90, 180, 270, 0]);
    await page.evaluate(() => window.harness.handle().rotateCCW());
    assert.deepEqual(await page.evaluate(() => window.harness.log.rotations.at(-1)), 270);
    await close();
  });

  test('the slider previews the zoom and commits on release', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('A-101.pdf'));
    const slider = page.getByRole('slider', { name: 'Zoom' });
    assert.equal(await slider.inputValue(), '43');
    const n = await renders(page);
    await slider.focus();
    await slider.press('ArrowRight');
    // Focus stays on the slider: the toolbar leaves its arrow keys alone.
    assert.equal(await slider.evaluate((el) => el === document.activeElement), true);
    await page.waitForFunction((k) => window.renders === k + 1, n);
    assert.equal(await percent(page), `${Math.round(Math.exp(Math.log(0.1) + 0.4325 * Math.log(200)) * 100)}%`);
    await slider.fill('50');
    assert.equal(await percent(page), '141%');
    await page.waitForFunction(() => parseFloat(document.querySelector('[data-page-wrapper]').style.width) > 1700);
    await close();
  });

  test('snap setting: turning it on scrolls to the lower-right corner, off leaves the view', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('wide.pdf'));
    await page.evaluate(() => {
      const v = document.querySelector('[data-preview-viewport]');
      v.scrollLeft = 100;
      v.scrollTop = 100;
    });
    const snap = page.getByRole('button', { name: 'Snap to lower-right' });
    assert.equal(await snap.getAttribute('aria-pressed'), 'false');
    await snap.click();
    assert.equal(await snap.getAttribute('aria-pressed'), 'true');
    let v = await viewport(page);
    assert.deepEqual([v.left, v.top], [v.maxLeft, v.maxTop]);
    await page.evaluate(() => {
      const el = document.querySelector('[data-preview-viewport]');
      el.scrollLeft = 100;
    });
    await snap.click();
    v = await viewport(page);
    assert.equal(v.left, 100);
    assert.equal(await page.evaluate(() => window.harness.pin()), false);
    await close();
  });

  test('download: disabled until completed; an HTTP failure becomes one error', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('A-101.pdf', { status: 'processing', documentId: 'doc-1' }));
    const download = page.getByRole('button', { name: 'Download PDF' });
    assert.equal(await download.isDisabled(), true);
    await page.route('**/processed/A-101.pdf', (route) => route.fulfill({ status: 404, body: 'gone' }));
    await page.evaluate((url) => window.harness.setService({ 'doc-1': { downloadUrl: url } }), `${base}/processed/A-101.pdf`);
    // Another status under the same key reaches the button without reloading the page.
    const n = await renders(page);
    await setDocument(page, doc('A-101.pdf', { status: 'completed', documentId: 'doc-1' }));
    await download.click();
    await page.waitForFunction(() => window.harness.log.errors.length > 0);
    assert.deepEqual(await page.evaluate(() => window.harness.log.errors), [
      ['Download failed', 'HTTP 404 fetching the processed PDF'],
    ]);
    assert.equal(await renders(page), n);
    // The processed copy, when there is one, becomes a browser download under the file name.
    await page.unroute('**/processed/A-101.pdf');
    await page.route('**/processed/A-101.pdf', (route) => route.fulfill({ path: join(work, 'A-102.pdf') }));
    const [saved] = await Promise.all([page.waitForEvent('download'), download.click()]);
    assert.equal(saved.suggestedFilename(), 'A-101.pdf');
    await close();
  });
});

// A practised user: a key within 30 ms of a move, while the page in view is still the
// previous file's.
describe('moments after a move', () => {
  /** The pixel at (x, y) of the screen as painted, read back from a screenshot. */
  async function screenPixel(page, x, y) {
    const png = (await page.screenshot({ clip: { x, y, width: 1, height: 1 } })).toString('base64');
    return page.evaluate(async (data) => {
      const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
      const c = new OffscreenCanvas(1, 1);
      const g = c.getContext('2d');
      g.drawImage(bitmap, 0, 0);
      return Array.from(g.getImageData(0, 0, 1, 1).data.slice(0, 3));
    }, png);
  }

  test('a turn within 30 ms of a move starts from the rotation of the file it is stored for', async () => {
    const cases = [
      // name, B's stored rotation, turns pressed, what is reported, B's bitmap width once shown
      ['B unturned, R once', null, ['rotateCW'], [90], 792],
      ['B stored at 270, R once', 270, ['rotateCW'], [0], 1224],
      ['B unturned, R R and Shift+R', null, ['rotateCW', 'rotateCW', 'rotateCCW'], [90, 180, 90], 792],
    ];
    const { page, close } = await openHarness();
    for (const [i, [name, stored, turns, want, width]] of cases.entries()) {
      const a = doc('A-101.pdf', { fileId: `A${i}`, rotation: 90 });
      const b = doc('A-101.pdf', { fileId: `B${i}`, rotation: stored });
      await show(page, a);
      const shows = await page.evaluate(() => window.shows);
      const before = await page.evaluate(() => window.harness.log.turns.length);
      await page.evaluate(
        ([next, keys]) =>
          new Promise((resolve) => {
            window.harness.setDocument(next);
            setTimeout(() => {
              for (const key of keys) window.harness.handle()[key]();
              resolve();
            }, 20);
          }),
        [b, turns],
      );
      const reported = (await page.evaluate(() => window.harness.log.turns)).slice(before);
      assert.deepEqual(reported, want.map((r) => [r, b.fileId]), name);
      // The sheet then opens turned as stored, though the store has not answered here.
      await page.waitForFunction((n) => window.shows > n, shows);
      assert.equal((await viewport(page)).bitmap[0], width, name);
    }
    await close();
  });

  test('a Ctrl+wheel zoom still running when the next sheet loads carries its zoom and place over', async () => {
    const { page, close } = await openHarness();
    await page.evaluate(() => window.harness.resetMemory());
    await show(page, doc('wide.pdf'));
    const shows = await page.evaluate(() => window.shows);
    // Zoom-in steps every 50 ms about the viewport's centre; the sheet changes with the first,
    // and its load (150 ms later) comes before the last step's commit (160 ms after it).
    await page.evaluate(
      (next) =>
        new Promise((resolve) => {
          const v = document.querySelector('[data-preview-viewport]');
          const r = v.getBoundingClientRect();
          const step = () =>
            v.dispatchEvent(
              new WheelEvent('wheel', {
                deltaY: -100,
                ctrlKey: true,
                clientX: r.left + r.width / 2,
                clientY: r.top + r.height / 2,
                bubbles: true,
                cancelable: true,
              }),
            );
          step();
          step();
          window.harness.setDocument(next);
          setTimeout(step, 50);
          setTimeout(() => {
            step();
            resolve();
          }, 100);
        }),
      { ...doc('wide.pdf'), fileId: 'wide-2' },
    );
    await page.waitForFunction((n) => window.shows > n, shows);
    const memory = await page.evaluate(() => window.harness.memory());
    const zoom = 1.0618 ** 4;
    assert.ok(Math.abs(memory.scale - zoom) < 0.01, JSON.stringify(memory));
    // It began at the lower-right corner and zoomed about the centre: near the far end, not at (0, 0).
    assert.ok(['end', 'center'].includes(memory.x.mode) && memory.x.frac > 0.8, JSON.stringify(memory));
    assert.ok(['end', 'center'].includes(memory.y.mode) && memory.y.frac > 0.8, JSON.stringify(memory));
    assert.equal(await percent(page), `${Math.round(zoom * 100)}%`);
    const v = await viewport(page);
    assert.ok(v.left > v.maxLeft * 0.8 && v.top > v.maxTop * 0.8, JSON.stringify(v));
    await close();
  });

  test('during the settle time the overlay shows no other file’s lines, and a click there takes nothing', async () => {
    const { page, close } = await openHarness();
    const lineAt = (content, x, y) => ({ content, polygon: [x, y, x + 300, y, x + 300, y + 60, x, y + 60] });
    const ocr = (...lines) => ({ ocrData: { pages: [{ pageNumber: 1, width: 1224, height: 792, lines }] } });
    await page.evaluate(
      (records) => window.harness.setService(records),
      { 'doc-a': ocr(lineAt('A-TITLE', 100, 100)), 'doc-b': ocr(lineAt('B-101', 500, 400), lineAt('B-TITLE', 500, 600)) },
    );
    await page.evaluate(() => window.harness.setCapture(true));
    await show(page, doc('A-101.pdf', { fileId: 'A', documentId: 'doc-a' }));
    await page.locator('[data-ocr-overlay] polygon').waitFor();
    const b = doc('A-101.pdf', { fileId: 'B', documentId: 'doc-b' });
    // Where B's first line lies, on B's page and on A's alike (the same page size and zoom).
    const wrapper = await page.locator('[data-page-wrapper]').boundingBox();
    const v = await viewport(page);
    const point = { x: wrapper.x + ((650 - 0) / 1224) * v.wrapperWidth, y: wrapper.y + (430 / 792) * v.wrapperHeight };
    const shows = await page.evaluate(() => window.shows);
    // Each frame until B is drawn: the shapes shown, while A's page is still up.
    const frames = page.evaluate(
      (next) =>
        new Promise((resolve) => {
          const seen = [];
          window.harness.setDocument(next);
          const started = performance.now();
          const look = () => {
            const wrapperEl = document.querySelector('[data-page-wrapper]');
            const up = wrapperEl && getComputedStyle(wrapperEl).visibility === 'visible';
            if (up && performance.now() - started < 140) seen.push(document.querySelectorAll('[data-ocr-overlay] polygon').length);
            if (!up || performance.now() - started > 140) resolve(seen);
            else requestAnimationFrame(look);
          };
          requestAnimationFrame(look);
        }),
      b,
    );
    await page.waitForTimeout(40);
    await page.mouse.click(point.x, point.y);
    const seen = await frames;
    assert.ok(seen.length > 0);
    assert.deepEqual([...new Set(seen)], [0], `shapes over A's page: ${seen}`);
    await page.waitForFunction((n) => window.shows > n, shows);
    await page.locator('[data-ocr-overlay] polygon').nth(1).waitFor();
    assert.deepEqual(await page.evaluate(() => window.harness.log.lineClicks), []);
    // Once B is drawn its lines are there, and a click hands the line over with B.
    await page.mouse.click(point.x, point.y);
    assert.deepEqual(await page.evaluate(() => window.harness.log.lineClicks), [['B-101', 'B']]);
    await close();
  });

  test('a sheet shown again within the settle time is drawn again', async () => {
    const { page, close } = await openHarness();
    const a = doc('A-101.pdf');
    await show(page, a);
    await page.evaluate(
      (same) =>
        new Promise((resolve) => {
          window.harness.setDocument(null);
          setTimeout(() => {
            window.harness.setDocument(same);
            resolve();
          }, 50);
        }),
      a,
    );
    await page.waitForFunction(() => {
      const c = document.querySelector('canvas[data-front]');
      if (!c || c.width !== 1224) return false;
      const p = c.getContext('2d').getImageData(c.width - 70, c.height - 50, 1, 1).data;
      return p[0] > 200 && p[1] < 40;
    }, null, { timeout: 5000 });
    await waitShown(page);
    await close();
  });

  test('the keyboard focus ring shows over a page that covers the viewport’s edge', async () => {
    const { page, close } = await openHarness();
    await show(page, doc('wide.pdf'));
    const box = await page.locator('[data-preview-viewport]').boundingBox();
    const edge = { x: Math.round(box.x + 0.5), y: Math.round(box.y + box.height / 2) };
    const unfocused = await screenPixel(page, edge.x, edge.y);
    // Tab from the last toolbar control reaches the viewport, as from the keyboard.
    await page.getByRole('button', { name: 'Rotate 90° clockwise' }).focus();
    for (let i = 0; i < 8; i++) {
      if (await page.evaluate(() => document.activeElement?.hasAttribute('data-preview-viewport'))) break;
      await page.keyboard.press('Tab');
    }
    assert.equal(await page.evaluate(() => document.activeElement?.hasAttribute('data-preview-viewport')), true);
    await page.screenshot({ path: join(work, 'focus-ring.png') });
    const focused = await screenPixel(page, edge.x, edge.y);
    assert.notDeepEqual(focused, unfocused);
    // The brand colour: blue well above red and green.
    assert.ok(focused[2] > 150 && focused[0] < 80, `ring pixel ${focused}`);
    await close();
  });
});

describe('a sheet left drawn', () => {
  const redPixel = (page) =>
    page.waitForFunction(() => {
      const c = document.querySelector('canvas[data-front]');
      const p = c.getContext('2d').getImageData(c.width - 70, c.height - 50, 1, 1).data;
      return p[0] > 200 && p[1] < 40 && p[2] < 40;
    });
  const rested = (page) => page.waitForFunction(() => window.workers.live === 0, null, { timeout: 5000 });

  test("lets its renderer's worker go, and a zoom, two quick zooms, a turn, the next page and the sheet shown again are drawn as before", async () => {
    const { page, close } = await openHarness();
    await show(page, doc('three.pdf'));
    assert.equal(await page.evaluate(() => window.workers.live), 1);
    await rested(page);
    const started = await page.evaluate(() => window.workers.started);

    let before = await renders(page);
    await page.getByRole('button', { name: 'Zoom in' }).click();
    await page.waitForFunction((n) => window.renders === n + 1, before);
    await page.waitForFunction(() => document.querySelector('canvas[data-front]').width === 1530);
    await redPixel(page);
    assert.equal(await page.evaluate(() => window.workers.started), started + 1);

    // Two zooms 30 ms apart on a resting sheet open it once and end at the second's zoom.
    await rested(page);
    await page.evaluate(
      () =>
        new Promise((resolve) => {
          window.harness.handle().zoomIn();
          setTimeout(() => {
            window.harness.handle().zoomIn();
            resolve();
          }, 30);
        }),
    );
    await page.waitForFunction(() => document.querySelector('canvas[data-front]').width === Math.round(1224 * 1.25 ** 3));
    await redPixel(page);
    assert.ok((await page.evaluate(() => window.workers.started)) <= started + 3);

    await rested(page);
    await page.getByRole('button', { name: 'Rotate 90° clockwise' }).click();
    await page.waitForFunction(() => document.querySelector('canvas[data-front]').width === Math.round(792 * 1.25 ** 3));

    await rested(page);
    before = await renders(page);
    await page.getByRole('button', { name: 'Next page' }).click();
    await page.waitForFunction((n) => window.renders > n, before);
    assert.equal(await page.getByRole('textbox', { name: 'Page number' }).inputValue(), '2');

    // Away and back within the settle time.
    await rested(page);
    const d = doc('three.pdf');
    await page.evaluate((same) => {
      window.harness.setDocument(null);
      setTimeout(() => window.harness.setDocument(same), 50);
    }, d);
    await page.waitForFunction((n) => window.renders > n + 1, before, { timeout: 5000 });
    await waitShown(page);
    await close();
  });
});
