// Capture from the drawing in a real engine (Debian's Chromium, browser mode) against the
// service double: arming a field, clicking OCR text lines on the drawn page, the title built
// line by line, Mod+Enter while an edit is still being typed, and what the service was told.
// Then the panel alone, at a practised user's speed: a store that answers late, and a move
// that renders slower than the panel's automatic focus.
import assert from 'node:assert/strict';
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { DEFAULT_TOKEN } from '../../tests/service-double/serviceDouble.mjs';
import { startBrowserWorkspace } from './support/browserWorkspace.mjs';
import { startHarnessServer } from './support/harnessPage.mjs';
import { scratchFolder, until } from './support/scratch.mjs';

let workspace;
let work;

before(async () => {
  workspace = await startBrowserWorkspace();
  work = await scratchFolder('lunvar-capture-');
});

after(async () => {
  await workspace?.close();
  await work?.remove();
});

async function addDrawings(page, names) {
  const paths = [];
  for (const name of names) {
    const path = await work.drawing(name);
    paths.push(path);
  }
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('toolbar', { name: 'App toolbar' }).getByRole('button', { name: 'Add Files' }).click();
  await (await chooser).setFiles(paths);
}

/** The OCR text the page received for each document, by document id. */
function watchOcr(page) {
  const byDocument = new Map();
  page.on('response', async (response) => {
    const match = response.url().match(/\/api\/v1\/documents\/([^/?]+)$/);
    if (!match || response.request().method() !== 'GET') return;
    try {
      const body = await response.json();
      if (body.ocr_data) byDocument.set(decodeURIComponent(match[1]), body.ocr_data);
    } catch {
      // a page closing mid-answer
    }
  });
  return byDocument;
}

const feedback = (filename) => workspace.double.documents().find((d) => d.filename === filename)?.metadata ?? [];

test('a sheet number and a two-line title captured from the drawing, then Mod+Enter mid-edit', async () => {
  const { page, context, errors } = await workspace.open();
  const ocr = watchOcr(page);
  try {
    // In a browser the client's token lies in local storage.
    await page.evaluate((token) => localStorage.setItem('lunvar_token', token), DEFAULT_TOKEN);
    await page.reload();
    await addDrawings(page, ['first.pdf', 'second.pdf']);
    await page.locator('[data-row-id] [data-status="completed"]').nth(1).waitFor({ timeout: 30_000 });
    const first = workspace.double.documents().find((d) => d.filename === 'first.pdf');
    const lines = await until(() => ocr.get(first.id)?.pages?.[0]?.lines, 'the OCR text');
    const indexOf = (content) => {
      const at = lines.findIndex((l) => l.content === content);
      assert.ok(at >= 0, `no OCR line ${content}`);
      return at;
    };
    const shape = (content) => page.locator(`[data-ocr-overlay] polygon[data-line-index="${indexOf(content)}"]`);

    await page.locator('[data-row-id]').filter({ hasText: 'first.pdf' }).click();
    const panel = page.locator('[data-capture-panel]');
    const number = panel.getByRole('textbox', { name: 'Sheet Number' });
    const title = panel.getByRole('textbox', { name: 'Sheet Title' });
    await number.and(page.locator(':enabled')).waitFor();
    await panel.getByRole('button', { name: 'Capture Sheet Number from drawing' }).click();
    assert.equal(await number.inputValue(), '');
    assert.equal(await number.getAttribute('placeholder'), 'A-101');

    await shape('A-101').click();
    await until(async () => (await number.inputValue()) === 'A-101', 'the sheet number');
    // The title is armed and emptied, its old value the placeholder.
    await until(async () => (await title.inputValue()) === '', 'the title armed');
    assert.equal(await title.getAttribute('placeholder'), 'FLOOR PLAN - LEVEL 1');
    await page.locator('[data-line-tooltip]').waitFor({ state: 'attached' });

    await shape('FLOOR PLAN - LEVEL 1').click();
    await shape('HARBOR VIEW CLINIC').click();
    await until(async () => (await title.inputValue()) === 'FLOOR PLAN - LEVEL 1 HARBOR VIEW CLINIC', 'the title');
    assert.equal(await page.locator('[data-ocr-overlay] polygon[data-marked]').count(), 3);
    await until(() => feedback('first.pdf').length === 3, 'three corrections');
    assert.deepEqual(feedback('first.pdf'), [
      { fields: { sheet_number: 'A-101' }, event: 'corrected' },
      { fields: { sheet_title: 'FLOOR PLAN - LEVEL 1' }, event: 'corrected' },
      { fields: { sheet_title: 'FLOOR PLAN - LEVEL 1 HARBOR VIEW CLINIC' }, event: 'corrected' },
    ]);

    // Leaving capture keeps the title and takes the lines away.
    await panel.getByRole('button', { name: 'Capture Sheet Title from drawing' }).click();
    await page.locator('[data-ocr-overlay]').waitFor({ state: 'detached' });
    assert.equal(await title.inputValue(), 'FLOOR PLAN - LEVEL 1 HARBOR VIEW CLINIC');

    // The second file still needs review: a title typed and accepted at once is what is confirmed,
    // and nothing of it goes to the file viewed after the accept.
    await page.locator('[data-row-id]').filter({ hasText: 'second.pdf' }).click();
    await panel.getByText('second.pdf').waitFor();
    await title.fill('GROUND FLOOR');
    await title.press('Control+Enter');
    await until(() => feedback('second.pdf').length === 2, 'the correction and the confirmation');
    assert.deepEqual(feedback('second.pdf'), [
      { fields: { sheet_title: 'GROUND FLOOR' }, event: 'corrected' },
      { fields: { sheet_number: 'A-101', sheet_title: 'GROUND FLOOR' }, event: 'confirmed' },
    ]);
    await page.waitForTimeout(600);
    assert.equal(feedback('first.pdf').length, 3);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('in the workspace: a turn and a re-armed capture right after a move land on the file moved to', async () => {
  const { page, context, errors } = await workspace.open();
  try {
    await page.evaluate((token) => localStorage.setItem('lunvar_token', token), DEFAULT_TOKEN);
    await page.reload();
    await addDrawings(page, ['turn-a.pdf', 'turn-b.pdf', 'turn-c.pdf']);
    await page.locator('[data-row-id] [data-status="completed"]').nth(2).waitFor({ timeout: 30_000 });
    const row = (name) => page.locator('[data-row-id]').filter({ hasText: name });
    const panel = page.locator('[data-capture-panel]');
    // Counts the times a sheet became visible, so a wait below sees the sheet it asks for drawn,
    // not the previous one still up under the new name.
    await page.evaluate(() => {
      window.shows = 0;
      let visible = false;
      new MutationObserver(() => {
        const w = document.querySelector('[data-page-wrapper]');
        const now = !!w && getComputedStyle(w).visibility === 'visible';
        if (now && !visible) window.shows++;
        visible = now;
      }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['class'] });
    });
    const shows = () => page.evaluate(() => window.shows);
    // The drawing is landscape: a quarter turn shows it upright.
    const sheet = (name, upright, after) =>
      page.waitForFunction(
        ([n, up, since]) => {
          const c = document.querySelector('canvas[data-front]');
          const w = document.querySelector('[data-page-wrapper]');
          const title = document.querySelector('[data-viewer-toolbar]')?.textContent ?? '';
          if (!c || !w || window.shows <= since || !title.includes(n)) return false;
          return getComputedStyle(w).visibility === 'visible' && c.width > 0 && c.width < c.height === up;
        },
        [name, upright, after],
        { timeout: 15_000 },
      );
    const move = async (keys) => {
      const before = await shows();
      for (const key of keys) await page.keyboard.press(key);
      return before;
    };

    // Ctrl+Down with no file viewed, then C at once, before the panel has had its frame: C arms
    // capture on the file now viewed, not on nothing.
    await page.keyboard.press('Control+ArrowDown');
    await page.keyboard.press('c');
    const number = panel.getByRole('button', { name: 'Capture Sheet Number from drawing' });
    await until(async () => (await number.getAttribute('aria-pressed')) === 'true', 'capture armed at the first view');
    await page.keyboard.press('Escape');
    await until(async () => (await number.getAttribute('aria-pressed')) === 'false', 'capture left');

    const since = await shows();
    await row('turn-a.pdf').click();
    await sheet('turn-a.pdf', false, since);
    await page.keyboard.press('r');
    await page.waitForFunction(() => {
      const c = document.querySelector('canvas[data-front]');
      return c && c.width < c.height;
    });
    // Down, then R at once, while A's page is still up: B is turned from its own 0, to 90.
    await sheet('turn-b.pdf', true, await move(['ArrowDown', 'r']));
    // As stored: A and B both at a quarter turn when seen again.
    await sheet('turn-a.pdf', true, await move(['ArrowUp']));
    await sheet('turn-b.pdf', true, await move(['ArrowDown']));

    // Capture armed on B from the viewer, then Ctrl+Down on a machine slow enough that the move
    // renders later than the panel's automatic focus: C stays armed.
    await page.locator('[data-preview-viewport]').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('c');
    const target = panel.getByRole('button', { name: 'Capture Sheet Number from drawing' });
    await until(async () => (await target.getAttribute('aria-pressed')) === 'true', 'capture armed on B');
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 20 });
    await page.keyboard.press('Control+ArrowDown');
    await panel.getByText('turn-c.pdf').waitFor();
    await page.waitForTimeout(600);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    assert.equal(await target.getAttribute('aria-pressed'), 'true');
    await page.locator('[data-ocr-overlay] polygon').first().waitFor({ timeout: 15_000 });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

describe('the panel alone, at speed', () => {
  const ui = dirname(dirname(fileURLToPath(import.meta.url)));
  let harness;
  before(async () => {
    harness = await startHarnessServer({ entries: ['e2e/capture/captureHarness.tsx'], allow: [ui] });
  });
  after(async () => harness?.close());

  async function openPanel() {
    const context = await harness.browser.newContext({ viewport: { width: 800, height: 700 } });
    const page = await context.newPage();
    page.on('pageerror', (err) => console.error('[page]', err));
    await page.goto(`${harness.base}/e2e/capture/index.html`);
    await page.waitForFunction(() => window.harness);
    const panel = page.locator('[data-capture-panel]');
    return {
      page,
      number: panel.getByRole('textbox', { name: 'Sheet Number' }),
      target: panel.getByRole('button', { name: 'Capture Sheet Number from drawing' }),
      commits: () => page.evaluate(() => window.harness.log.commits),
      close: () => context.close(),
    };
  }

  test('a late stored copy does not replace a value still on its way to the store', async () => {
    const { page, number, commits, close } = await openPanel();
    await page.evaluate(() => window.harness.hold(true));
    await number.click();
    await number.pressSequentially('A-10', { delay: 20 });
    await until(async () => (await commits()).length === 1, 'the first commit');
    await number.press('1');
    await until(async () => (await commits()).length === 2, 'the second commit');
    const arrives = async (stored) => {
      await page.evaluate((value) => window.harness.stored({ sheet_number: value }), stored);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    };
    // The first commit's copy arrives late, after the second was sent: the field keeps A-101,
    // and typing on commits what the user sees.
    await arrives('A-10');
    assert.equal(await number.inputValue(), 'A-101');
    await number.press('2');
    await until(async () => (await commits()).length === 3, 'the third commit');
    await arrives('A-101');
    assert.equal(await number.inputValue(), 'A-1012');
    assert.deepEqual((await commits()).map((c) => c[2]), ['A-10', 'A-101', 'A-1012']);
    await arrives('A-1012');
    assert.equal(await number.inputValue(), 'A-1012');
    // Once the store has answered everything, its copy is what the field shows again.
    await page.evaluate(() => window.harness.release());
    await page.evaluate(() => new Promise((r) => setTimeout(r, 20)));
    await page.evaluate(() => window.harness.stored({ sheet_number: 'A-1012-R' }));
    await until(async () => (await number.inputValue()) === 'A-1012-R', 'the stored value');
    await close();
  });

  for (const renderMs of [0, 90]) {
    test(`a capture re-armed after a move stays armed when the move takes ${renderMs} ms to render`, async () => {
      const { page, number, target, close } = await openPanel();
      await page.evaluate(() => window.harness.show({ fileId: 'A', metadata: { sheet_number: 'A-101' }, autoFields: ['sheet_number'] }));
      await target.click();
      await until(async () => (await target.getAttribute('aria-pressed')) === 'true', 'capture armed on A');
      await page.evaluate((ms) => window.harness.renderDelay(ms), renderMs);
      await page.evaluate(() => window.harness.move({ fileId: 'B', metadata: { sheet_number: 'B-7' }, autoFields: ['sheet_number'] }));
      await until(async () => (await number.getAttribute('placeholder')) === 'B-7', 'B re-armed');
      // Well past the automatic focus of the first field, wherever it falls.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
      assert.equal(await target.getAttribute('aria-pressed'), 'true');
      assert.equal(await number.inputValue(), '');
      assert.deepEqual(await page.evaluate(() => window.harness.log.armed), ['sheet_number', null, 'sheet_number']);
      await close();
    });
  }
});
