// The split layout, the context menus and the keyboard in a real engine (Debian's Chromium,
// browser mode) against the service double: right-click menus over rows and the drawing,
// the divider dragged to its limits, and a review loop run from the keyboard alone.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { DEFAULT_TOKEN } from '../../tests/service-double/serviceDouble.mjs';
import { startBrowserWorkspace } from './support/browserWorkspace.mjs';
import { scratchFolder, until } from './support/scratch.mjs';

// Screens are kept for a look by eye when asked for.
const screens = process.env.LUNVAR_SCREENS;
let workspace;
let work;

before(async () => {
  workspace = await startBrowserWorkspace();
  work = await scratchFolder('lunvar-layout-');
  if (screens) await mkdir(screens, { recursive: true });
});

after(async () => {
  await workspace?.close();
  await work?.remove();
});

/** A signed-in page with the named copies of one drawing added and processed. */
async function withDrawings(names, viewport) {
  const opened = await workspace.open(viewport ? { viewport } : undefined);
  const { page } = opened;
  await page.evaluate((token) => localStorage.setItem('lunvar_token', token), DEFAULT_TOKEN);
  await page.reload();
  const paths = [];
  for (const name of names) {
    const path = await work.drawing(name);
    paths.push(path);
  }
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('toolbar', { name: 'App toolbar' }).getByRole('button', { name: 'Add Files' }).click();
  await (await chooser).setFiles(paths);
  // Completed, and its fields merged: the row asks for review.
  await page.locator('[data-row-id] [data-status="completed"]', { hasText: 'Review' }).nth(names.length - 1).waitFor({ timeout: 30_000 });
  return opened;
}

const row = (page, name) => page.locator('[data-row-id]').filter({ hasText: name });
const menuItems = async (page) =>
  (await page.getByRole('menu').last().getByRole('menuitem').allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());
const shoot = async (page, name) => screens && page.screenshot({ path: join(screens, `${name}.png`) });

test('row menus: one file, the checked files, and the focus back on the row', async () => {
  const { page, context, errors } = await withDrawings(['one.pdf', 'two.pdf', 'three.pdf']);
  try {
    await row(page, 'two.pdf').click({ button: 'right' });
    await page.getByRole('menu').waitFor();
    await shoot(page, 'row-menu');
    // In a plain browser reveal and open cannot work: shown, but disabled.
    assert.deepEqual(await menuItems(page), [
      'Accept',
      'Rename Ctrl+S',
      'Export',
      'Show in Folder',
      'Open original PDF',
      'Copy',
      'Remove from list Del',
    ]);
    const reveal = page.getByRole('menuitem', { name: 'Show in Folder' });
    assert.equal(await reveal.getAttribute('aria-disabled'), 'true');
    // The right-clicked row is the viewed file.
    await page.locator('[data-capture-panel]').getByText('two.pdf').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('menu').waitFor({ state: 'detached' });
    await until(() => page.evaluate(() => document.activeElement?.closest('[data-row-id]')?.textContent?.includes('two.pdf')), 'the focus back on the row');

    // Two rows checked, a right click on one of them: a menu for both.
    await row(page, 'one.pdf').getByRole('checkbox', { name: 'Select row' }).click();
    await row(page, 'three.pdf').getByRole('checkbox', { name: 'Select row' }).click();
    await row(page, 'three.pdf').click({ button: 'right' });
    assert.deepEqual(await menuItems(page), ['Rename 2 files Ctrl+S', 'Export 2 files', 'Remove 2 files from list Del']);
    await page.keyboard.press('Escape');
    await page.getByRole('menu').waitFor({ state: 'detached' });

    // An unchecked row right-clicked while two others are checked: the checks go, one file's menu.
    await row(page, 'two.pdf').click({ button: 'right' });
    assert.deepEqual((await menuItems(page))[0], 'Accept');
    assert.equal(await page.getByRole('checkbox', { name: 'Select row', checked: true }).count(), 0);
    await page.keyboard.press('Escape');
    await page.getByRole('menu').waitFor({ state: 'detached' });

    await row(page, 'one.pdf').getByRole('checkbox', { name: 'Select row' }).click();
    await row(page, 'three.pdf').getByRole('checkbox', { name: 'Select row' }).click();
    await row(page, 'one.pdf').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Remove 2 files from list' }).click();
    await until(async () => (await page.locator('[data-row-id]').count()) === 1, 'two rows removed');
    // The row the menu was opened on is gone: closing it did not throw.
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the copy submenu and the viewer menu over the drawing', async () => {
  const { page, context, errors } = await withDrawings(['plan.pdf']);
  try {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await row(page, 'plan.pdf').click();
    const viewport = page.locator('[data-preview-viewport]');
    await viewport.locator('canvas').first().waitFor();
    const box = await viewport.boundingBox();
    // Near the top, so that the menu has room to open below the point.
    const at = { x: box.x + 120, y: box.y + 20 };
    await page.mouse.click(at.x, at.y, { button: 'right' });
    await page.getByRole('menu').waitFor();
    assert.deepEqual(await menuItems(page), ['Rotate right R', 'Rotate left', 'Fit width Ctrl+2', 'Fit page Ctrl+0', 'Actual size', 'Copy']);
    // The menu opens at the pointer.
    const menuBox = await page.getByRole('menu').boundingBox();
    assert.ok(Math.abs(menuBox.x - at.x) < 12 && Math.abs(menuBox.y - at.y) < 12, JSON.stringify({ menuBox, at }));
    await shoot(page, 'viewer-menu');
    await page.getByRole('menuitem', { name: 'Copy' }).hover();
    await page.getByRole('menuitem', { name: 'Sheet number' }).click();
    await page.locator('.fui-Toast').filter({ hasText: 'Copied sheet number' }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'A-101');

    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: 'right' });
    await page.getByRole('menuitem', { name: 'Rotate right' }).click();
    await page.getByRole('menu').waitFor({ state: 'detached' });
    await page.locator('[data-capture-panel]').getByText('plan.pdf').waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the divider stops at L and at 140 px, and the rules rail raises and restores the top', async () => {
  const { page, context, errors } = await withDrawings(['a.pdf'], { width: 1280, height: 900 });
  try {
    const top = page.locator('[data-top-area]');
    const height = async () => Math.round((await top.boundingBox()).height);
    const split = await page.locator('[data-top-area]').evaluate((el) => el.parentElement.clientHeight);
    const limit = split - 200;
    assert.equal(await height(), 260);
    const gripColour = () => page.locator('[data-grip]').evaluate((el) => getComputedStyle(el).backgroundColor);
    const resting = await gripColour();
    const grip = await page.locator('[data-divider]').boundingBox();
    const y = grip.y + grip.height / 2;
    await page.mouse.move(grip.x + grip.width / 2, y);
    assert.notEqual(await gripColour(), resting, 'the grip takes the brand colour under the pointer');
    await page.mouse.down();
    await page.mouse.move(grip.x + grip.width / 2, y + 2000, { steps: 4 });
    assert.equal(await height(), limit);
    await page.mouse.move(grip.x + grip.width / 2, y - 2000, { steps: 4 });
    assert.equal(await height(), 140);
    await page.mouse.move(grip.x + grip.width / 2, y + 40, { steps: 2 });
    await page.mouse.up();
    assert.equal(await height(), 300);
    // The bottom area keeps its minimum below the table.
    const bottom = await page.locator('[data-preview-place]').boundingBox();
    assert.ok(bottom.height >= 180);

    const rulesButton = page.getByRole('toolbar', { name: 'App toolbar' }).getByRole('button', { name: /Data Rules/ });
    await rulesButton.click();
    await page.locator('[data-rules-rail]').getByText('Data Rules').first().waitFor();
    assert.equal(await height(), 360);
    await shoot(page, 'rules-rail');
    await rulesButton.click();
    await page.locator('[data-rules-rail]').waitFor({ state: 'detached' });
    assert.equal(await height(), 300);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('three files reviewed from the keyboard: next, capture, accept', async () => {
  const { page, context, errors } = await withDrawings(['k1.pdf', 'k2.pdf', 'k3.pdf']);
  try {
    const panel = page.locator('[data-capture-panel]');
    await page.locator('body').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('ArrowDown');
    await panel.getByText('k1.pdf').waitFor();
    const number = panel.getByRole('textbox', { name: 'Sheet Number' });
    for (const [name, next] of [['k1.pdf', 'k2.pdf'], ['k2.pdf', 'k3.pdf'], ['k3.pdf', 'k3.pdf']]) {
      await panel.getByText(name).waitFor();
      await number.and(page.locator(':enabled')).waitFor();
      // Out of the field first, so that "c" arms the capture instead of being typed.
      if (await number.evaluate((el) => el === document.activeElement)) await page.keyboard.press('Escape');
      await page.keyboard.press('c');
      await page.locator('[data-ocr-overlay]').waitFor();
      if (name === 'k1.pdf') await shoot(page, 'armed');
      await page.keyboard.press('Escape');
      await page.locator('[data-ocr-overlay]').waitFor({ state: 'detached' });
      await page.keyboard.press('Control+Enter');
      await until(async () => (await row(page, name).innerText()).includes('Accepted') || (await row(page, name).locator('[data-status]').innerText()) !== 'Review', `${name} accepted`);
      await panel.getByText(next).waitFor();
    }
    // The last one accepted, nothing left to review: it stays in view until Escape closes it.
    await shoot(page, 'reviewed');
    await page.keyboard.press('Escape');
    if (await panel.count()) await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
