// The file info, report, account, What's new and shortcuts dialogs in Debian's Chromium, on a
// page that mounts them alone (browser mode, the service stubbed): opening, Escape, the close
// buttons, and what each shows from a real engine (a real PDF read by the renderer, a real
// embedded page).
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { PDFDocument } from 'pdf-lib';
import { startHarnessServer } from './support/harnessPage.mjs';

const ui = dirname(dirname(fileURLToPath(import.meta.url)));
let harness;
let browser;
let work;
let base;
let letterPath;

before(async () => {
  work = await mkdtemp(join(tmpdir(), 'dialogs-e2e-'));
  const pdf = await PDFDocument.create();
  pdf.addPage([612, 792]);
  pdf.addPage([612, 792]);
  pdf.setTitle('Floor plan');
  pdf.setAuthor('Ann Halden');
  pdf.setProducer('Plotter 3');
  pdf.setCreator('CAD 12');
  pdf.setCreationDate(new Date(2024, 0, 15, 9, 30));
  await writeFile(join(work, 'A-101.pdf'), await pdf.save());
  await writeFile(join(work, 'broken.pdf'), 'this is not a PDF at all');
  letterPath = `/@fs${join(work, 'A-101.pdf')}`;
  harness = await startHarnessServer({ entries: ['e2e/dialogs/dialogsHarness.tsx'], allow: [ui, work] });
  ({ base, browser } = harness);
});

after(async () => {
  await harness?.close();
  if (work) await rm(work, { recursive: true, force: true });
});

async function openHarness() {
  const context = await browser.newContext({ viewport: { width: 1100, height: 800 }, locale: 'en-US' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(String(err)));
  // The page must not reach past loopback.
  await context.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
  await page.goto(`${base}/e2e/dialogs/index.html`);
  await page.waitForFunction(() => window.harness);
  return { page, errors, close: () => context.close() };
}

const dialog = (page) => page.getByRole('dialog');

// Only the report dialog holds work that a restart would lose; the others are read-only
// views and must not hold back the updater's automatic install however long they stay open.
const HOLDS_INSTALL = new Set(['report']);

async function openDialog(page, name) {
  await page.click(`[data-open="${name}"]`);
  await dialog(page).waitFor({ state: 'visible' });
  assert.equal(
    await page.evaluate(() => window.harness.anyDialogOpen()),
    HOLDS_INSTALL.has(name),
    `${name} ${HOLDS_INSTALL.has(name) ? 'registers' : 'does not register'} while open`,
  );
}

async function expectClosed(page, name, closesBefore) {
  await dialog(page).waitFor({ state: 'detached' });
  const closes = await page.evaluate(() => window.harness.log.closes);
  assert.equal(closes.length, closesBefore + 1);
  assert.equal(closes.at(-1), name);
  assert.equal(await page.evaluate(() => window.harness.anyDialogOpen()), false, `${name} unregisters when closed`);
}

// Each dialog, and the bottom button that closes it (none for the two without one).
const DIALOGS = [
  ['file-info', 'File info', 'Done'],
  ['report', 'Report this file', 'Cancel'],
  ['account', 'Account', null],
  ['whats-new', "What's new", null],
  ['shortcuts', 'Keyboard shortcuts', null],
];

describe('every dialog', () => {
  test('opens, and closes on Escape, on the title bar close button and on its own button', async () => {
    const { page, errors, close } = await openHarness();
    await page.evaluate(() => window.harness.setFile({ document_id: 'doc-1' }));
    let closes = 0;
    for (const [name, title, bottom] of DIALOGS) {
      await openDialog(page, name);
      assert.equal(await dialog(page).locator('h2').first().textContent(), title);
      await page.keyboard.press('Escape');
      await expectClosed(page, name, closes++);

      await openDialog(page, name);
      await dialog(page).getByRole('button', { name: 'Close', exact: true }).first().click();
      await expectClosed(page, name, closes++);

      if (name === 'account') {
        // The account dialog has a second "Close", at the bottom.
        await openDialog(page, name);
        await dialog(page).getByRole('button', { name: 'Close', exact: true }).last().click();
        await expectClosed(page, name, closes++);
      }
      if (bottom) {
        await openDialog(page, name);
        await dialog(page).getByRole('button', { name: bottom, exact: true }).click();
        await expectClosed(page, name, closes++);
      }
    }
    assert.deepEqual(errors, []);
    await close();
  });
});

describe('file info', () => {
  test("shows a real PDF's own properties, read by the renderer", async () => {
    const { page, errors, close } = await openHarness();
    await page.evaluate((path) => window.harness.setFile({ local_path: path, pages: 2, file_size: 1536 }), letterPath);
    await openDialog(page, 'file-info');
    const row = (label) => dialog(page).locator(`[data-info-row="${label}"] > span:last-child`);
    await row('Page size').waitFor();
    assert.equal(await row('Page size').textContent(), '8.5" × 11.0"');
    assert.equal(await row('Pages').textContent(), '2');
    assert.equal(await row('Size').textContent(), '2 KB');
    assert.equal(await row('Title').textContent(), 'Floor plan');
    assert.equal(await row('Author').textContent(), 'Ann Halden');
    assert.equal(await row('Producer').textContent(), 'Plotter 3');
    assert.equal(await row('Creator').textContent(), 'CAD 12');
    assert.match(await row('PDF version').textContent(), /^1\.\d$/);
    assert.equal(await row('Created').textContent(), await page.evaluate(() => new Date(2024, 0, 15, 9, 30).toLocaleString()));
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });

    // A file that is not a PDF, and one that is not there: no property rows, no error.
    for (const missing of [letterPath.replace('A-101', 'broken'), letterPath.replace('A-101', 'gone')]) {
      await page.evaluate((path) => window.harness.setFile({ local_path: path }), missing);
      await openDialog(page, 'file-info');
      await dialog(page).getByText('Reading PDF…').waitFor({ state: 'detached' });
      assert.equal(await row('Page size').count(), 0);
      assert.equal(await row('Producer').count(), 0);
      await page.keyboard.press('Escape');
      await dialog(page).waitFor({ state: 'detached' });
    }
    assert.deepEqual(errors, []);
    await close();
  });
});

describe('report', () => {
  test('Confirm reports once and shows the refund; reopening shows it reported', async () => {
    const { page, close } = await openHarness();
    await page.evaluate(() => window.harness.setFile({ document_id: 'doc-7' }));
    await openDialog(page, 'report');
    await dialog(page).getByRole('button', { name: 'Confirm' }).click();
    await dialog(page).getByText("Reported — thanks. This file's credit was refunded.").waitFor();
    await dialog(page).getByRole('button', { name: 'Done' }).click();
    await dialog(page).waitFor({ state: 'detached' });
    await openDialog(page, 'report');
    await dialog(page).getByText("Reported — thanks. This file's credit was refunded.").waitFor();
    assert.deepEqual(await page.evaluate(() => window.harness.log.reports), ['doc-7']);
    await close();
  });
});

describe('account', () => {
  test('in a browser: version "dev", the account facts, no update row', async () => {
    const { page, close } = await openHarness();
    await page.evaluate(() => window.harness.setAccount('Halden & Co', 'ca', 12345));
    await openDialog(page, 'account');
    await dialog(page).getByText('Version dev').waitFor();
    await dialog(page).getByText('Halden & Co').waitFor();
    assert.equal(await dialog(page).locator('[data-region]').textContent(), 'Canada');
    await dialog(page).getByText('12,345').waitFor();
    assert.equal(await dialog(page).getByRole('button', { name: 'Check for updates' }).count(), 0);
    assert.equal(await dialog(page).locator('img').evaluate((img) => img.complete && img.naturalWidth > 0), true);
    await close();
  });
});

describe("what's new", () => {
  test('the embedded page fades in over the summary, and a theme change reloads it', async () => {
    const { page, close } = await openHarness();
    await openDialog(page, 'whats-new');
    await dialog(page).getByText('Version 0.6.1 · March 1, 2025').waitFor();
    const frame = dialog(page).locator('iframe');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('iframe')).opacity === '1');
    assert.equal(await page.frameLocator('iframe').locator('#theme').textContent(), 'theme light');
    assert.equal(await dialog(page).locator('[data-whats-new-summary]').getAttribute('aria-hidden'), 'true');
    assert.equal(await frame.getAttribute('title'), 'Lunvar 0.6.1 release notes');

    await page.evaluate(() => window.harness.setDark(true));
    await page.waitForFunction(() => document.querySelector('iframe').src.endsWith('?theme=dark'));
    await page.frameLocator('iframe').locator('#theme', { hasText: 'theme dark' }).waitFor();
    await page.waitForFunction(() => getComputedStyle(document.querySelector('iframe')).opacity === '1');
    await close();
  });
});

describe('shortcuts', () => {
  test('lists the described bindings under their groups, with the table rows', async () => {
    const { page, close } = await openHarness();
    await openDialog(page, 'shortcuts');
    const titles = await dialog(page).locator('[data-shortcut-group]').evaluateAll((gs) => gs.map((g) => g.dataset.shortcutGroup));
    assert.deepEqual(titles, ['Review loop', 'Table', 'Viewer', 'Global']);
    const caps = await dialog(page).locator('[data-shortcut-group="Global"] kbd').allTextContents();
    assert.deepEqual(caps, ['Ctrl+Shift+S']);
    assert.equal(await dialog(page).locator('[data-shortcut-group="Table"] [data-shortcut-keys]').count(), 5);
    await close();
  });
});
