// Capture from the drawing in a real engine (Debian's Chromium, browser mode) against the
// service double: arming a field, clicking OCR text lines on the drawn page, the title built
// line by line, Mod+Enter while an edit is still being typed, and what the service was told.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { DEFAULT_TOKEN } from '../../tests/service-double/serviceDouble.mjs';
import { startBrowserWorkspace } from './support/browserWorkspace.mjs';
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
