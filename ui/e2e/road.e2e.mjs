// The whole road in browser mode (Debian's Chromium) against the service double, as far as a
// plain browser goes: the list starts empty; twenty PDFs and a text file dragged onto it are
// listed, upload six at a time and are processed; three are reviewed from the keyboard (next,
// arm the capture, click a line of the drawing's text, accept); a sheet is turned; the
// shortcuts, file info, report, account and release-notes dialogs open and close; the
// template (settings dialog) and a data rule (rules rail) change.
// Where a browser cannot follow the program: the drag is the browser's own drag of files from
// disk (no other window to drag from); renaming in place refuses each file and exporting says
// it needs the app (a page cannot write the user's files), so the viewer's download of the
// processed copy stands in; the list lives in an in-memory database, so a reload starts empty
// (and there is no export run to repeat, nor an update to install). Every toast's text is
// checked. A screenshot of each main state is kept under build-test/tests/screens/ for a
// person to look at.
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { PDFDocument } from 'pdf-lib';
import { DEFAULT_TOKEN, PROCESSED_PRODUCER } from '../../tests/service-double/serviceDouble.mjs';
import { ONE_RELEASE, startBrowserWorkspace } from './support/browserWorkspace.mjs';
import { scratchFolder, until as waitUntil } from './support/scratch.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const screens = process.env.LUNVAR_SCREENS ?? join(here, '../../build-test/tests/screens');
let workspace;
let work;
/** The page of the road, for a screenshot of what a wait timed out on. */
let lastPage;

before(async () => {
  workspace = await startBrowserWorkspace();
  work = await scratchFolder('lunvar-road-');
  await mkdir(screens, { recursive: true });
});

after(async () => {
  await workspace?.close();
  await work?.remove();
});

// A wait that keeps a screenshot of where it timed out.
const until = (check, what, timeoutMs = 40_000) =>
  waitUntil(check, what, { timeoutMs, onTimeout: () => lastPage?.screenshot({ path: join(screens, 'browser-road-timed-out.png') }) });

/** Nineteen copies of one drawing, the sideways sheet and a text file, as on the desktop. */
async function drawings() {
  const names = Array.from({ length: 19 }, (_, i) => `A-${101 + i}.pdf`);
  names.push('S-201-turned.pdf');
  const paths = [];
  for (const name of names) {
    const path = await work.drawing(name, name.startsWith('S-201') ? 'S-201-turned.pdf' : 'A-101.pdf');
    paths.push(path);
  }
  const notes = join(work.dir, 'notes.txt');
  await writeFile(notes, 'not a drawing');
  paths.splice(1, 0, notes);
  return { names, paths };
}

// Dialogs and toasts fade in: the shot is of them as they settle.
const shoot = (page, name) => page.screenshot({ path: join(screens, `browser-road-${name}.png`), animations: 'disabled' });
const toolbar = (page) => page.getByRole('toolbar', { name: 'App toolbar' });
const button = (page, name) => toolbar(page).getByRole('button', { name, exact: true });

const toast = (page, title) => page.locator('.fui-Toast').filter({ hasText: title });

/** A click of the real pointer in the middle of what the locator finds, once it is there. */
async function pointAndClick(page, locator) {
  await locator.waitFor();
  await locator.scrollIntoViewIfNeeded();
  const box = await locator.boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

/** What the page shows, read in one go. */
const look = (page) =>
  page.evaluate(() => {
    const rows = [...document.querySelectorAll('[data-row-id]')];
    const panel = document.querySelector('[data-capture-panel]');
    const active = document.activeElement;
    const port = document.querySelector('[data-preview-viewport]')?.getBoundingClientRect();
    const inSight = (r) => port && r.left >= port.left && r.right <= port.right && r.top >= port.top && r.bottom <= port.bottom;
    // The tallest line of the drawing's text in sight: the sheet number, printed largest.
    const lines = [...document.querySelectorAll('[data-ocr-overlay] [data-line-index]')]
      .map((el) => el.getBoundingClientRect())
      .filter(inSight)
      .sort((a, b) => b.height - a.height);
    const page = document.querySelector('[data-page-wrapper]')?.getBoundingClientRect();
    return {
      rows: rows.map((row) => row.querySelector('[title]')?.getAttribute('title')),
      statuses: rows.map((row) => row.querySelector('[data-status]')?.getAttribute('data-status')),
      pills: rows.map((row) => row.querySelector('[data-status]')?.textContent ?? ''),
      outputs: rows.map((row) => row.querySelector('[data-output-name]')?.textContent),
      viewed: document.querySelector('[data-row-id][data-viewed] [title]')?.getAttribute('title') ?? null,
      number: panel?.querySelector('input')?.value ?? null,
      ready: !!panel && [...panel.querySelectorAll('input, textarea')].some((f) => !f.disabled),
      armed: !!document.querySelector('[data-ocr-overlay]'),
      line: lines[0] ? { x: lines[0].left + lines[0].width / 2, y: lines[0].top + lines[0].height / 2 } : null,
      editing: !!active && (active.tagName === 'INPUT' || active.tagName === 'TEXTAREA' || active.isContentEditable),
      sheet: page && page.width > 0 ? (page.width > page.height ? 'landscape' : 'portrait') : null,
      toolbar: document.querySelector('[aria-label="App toolbar"]')?.textContent ?? '',
    };
  });

/**
 * Out of the field the capture panel gives the keyboard to once a file needing review is in
 * view (shortly after it shows), so that the next key is the page's; a second Escape would
 * close the file.
 */
async function outOfFields(page) {
  await until(async () => (await look(page)).editing, 'a field given the keyboard');
  await page.keyboard.press('Escape');
  await until(async () => !(await look(page)).editing, 'the field left');
}

/**
 * Watches the page from its start: every toast's text as it finally read, in the order they
 * came, and how many times the viewer has put up a drawing (its page goes hidden while the
 * next file's sheet loads, which is only once the user has stayed on that file a moment).
 */
function watchPage(page) {
  return page.addInitScript(() => {
    const toasts = new Map();
    let sheets = 0;
    let shown = false;
    window.__toasts = () => [...toasts.values()];
    window.__sheets = () => sheets;
    new MutationObserver(() => {
      // As the user read them: not the toaster's own, drawn unseen while the page is idle.
      for (const toast of document.querySelectorAll('.fui-Toast'))
        if (!toast.closest('[aria-hidden="true"]')) toasts.set(toast, toast.textContent);
      const wrapper = document.querySelector('[data-page-wrapper]');
      const now = !!wrapper && getComputedStyle(wrapper).visibility === 'visible';
      if (now && !shown) sheets++;
      shown = now;
    }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['class'] });
  });
}

test('the road in a browser: dropped, processed, reviewed by keyboard, turned, named; rename and export refused', async () => {
  // One release on the feed, its embedded page answered here (painting its own background
  // over the summary that stands in while it loads, as the real site's does), so the release
  // notes have something to show and never reach past the test.
  workspace.setFeed(ONE_RELEASE);
  const { page, context, errors } = await workspace.open({ viewport: { width: 1280, height: 900 } });
  await context.route(/\/releases\/0\.6\.0\/embed/, (route) =>
    route.fulfill({ contentType: 'text/html', body: '<!doctype html><style>html,body{margin:0;min-height:100%;background:#fff}</style><h1>Data Rules</h1>' }),
  );
  try {
    lastPage = page;
    await watchPage(page);
    // In a browser the client's token lies in local storage.
    await page.evaluate((token) => localStorage.setItem('lunvar_token', token), DEFAULT_TOKEN);
    await page.reload();
    const empty = page.locator('[data-empty-state]');
    await empty.getByText("Let's get started!").waitFor();
    await shoot(page, 'empty');

    // Uploads in flight: from asking for the address to the confirmation's answer.
    let uploading = 0;
    let mostUploading = 0;
    page.on('request', (request) => {
      if (request.url().endsWith('/documents/upload-url')) mostUploading = Math.max(mostUploading, ++uploading);
    });
    const confirmed = (request) => {
      if (request.url().endsWith('/documents/confirm')) uploading--;
    };
    page.on('requestfinished', confirmed);
    page.on('requestfailed', confirmed);

    // The browser's own drag of files from disk, over the empty state and dropped there: the
    // page sees trusted drag events whose files Chromium read itself.
    const { names, paths } = await drawings();
    const card = await empty.boundingBox();
    const at = { x: Math.round(card.x + card.width / 2), y: Math.round(card.y + card.height / 2) };
    const cdp = await context.newCDPSession(page);
    const data = { items: [], files: paths, dragOperationsMask: 1 };
    const drag = (type, x, y) => cdp.send('Input.dispatchDragEvent', { type, x, y, data });
    await drag('dragEnter', at.x - 250, at.y - 120);
    // Moving on in steps, and a last move where it stops, as a hand does.
    for (let i = 1; i <= 5; i++) await drag('dragOver', at.x - 250 + 50 * i, at.y - 120 + 24 * i);
    await drag('dragOver', at.x, at.y);
    await page.getByText('Drop PDF files here').waitFor();
    await shoot(page, 'drop-overlay');
    const dropped = Date.now();
    await drag('drop', at.x, at.y);

    let shotProcessing = false;
    await until(async () => {
      const seen = await look(page);
      if (!shotProcessing && seen.statuses.includes('uploading')) shotProcessing = (await shoot(page, 'processing'), true);
      return seen.pills.length === 20 && seen.pills.every((pill) => pill === 'Review');
    }, 'twenty processed and waiting for review');
    const processedIn = (Date.now() - dropped) / 1000;
    await shoot(page, 'processed');
    let seen = await look(page);
    assert.match(seen.toolbar, /20 files/);
    // The PDFs in the order dropped; the text file is left out.
    assert.deepEqual(seen.rows, names);
    assert.ok(mostUploading <= 6 && mostUploading >= 2, `${mostUploading} uploading at once`);
    console.log(`browser road: 20 drawings from drop to processed in ${processedIn.toFixed(1)} s, ${mostUploading} uploading at most`);

    // Three reviews, each: the next file comes into view (Mod+Down first, then each accept
    // brings the next to review), "c" arms the capture of the sheet number, a click on a line
    // of the drawing's text takes it, Escape ends the capture and Mod+Enter accepts.
    const reviewed = [];
    const captured = [];
    // The keyboard in the page first: a click on the empty preview's place.
    await page.mouse.click(640, 700);
    await page.keyboard.press('Control+ArrowDown');
    for (let n = 0; n < 3; n++) {
      const viewed = await until(async () => {
        const now = await look(page);
        return now.ready && now.viewed && !reviewed.includes(now.viewed) && now.viewed;
      }, `file ${n + 1} in view with its fields ready`);
      // Its own drawing put up, not the last file's still standing while this one settles.
      await until(async () => (await page.evaluate(() => window.__sheets())) > n, `the drawing of file ${n + 1}`);
      reviewed.push(viewed);
      // The panel gives its first field the keyboard once the file is in view; out of it
      // first, so that "c" arms the capture instead of being typed.
      await outOfFields(page);
      await page.keyboard.press('c');
      const { line } = await until(async () => {
        const now = await look(page);
        return now.armed && now.line && now;
      }, "the drawing's text lines offered");
      if (n === 0) await shoot(page, 'capture-armed');
      await page.mouse.click(line.x, line.y);
      captured.push(await until(async () => (await look(page)).number, 'the sheet number taken from the drawing'));
      // The capture has moved on to the title; Escape ends it.
      await page.keyboard.press('Escape');
      await until(async () => !(await look(page)).armed, 'the capture ended');
      await page.keyboard.press('Control+Enter');
      await until(async () => {
        const now = await look(page);
        return now.viewed !== viewed && now.pills[now.rows.indexOf(viewed)] === 'Accepted';
      }, 'accepted, and the next file to review in view');
    }
    seen = await look(page);
    assert.deepEqual(reviewed, names.slice(0, 3));
    // The line clicked was the sheet number printed on the drawing.
    assert.deepEqual(captured, ['A-101', 'A-101', 'A-101']);
    assert.deepEqual(seen.pills.slice(0, 4), ['Accepted', 'Accepted', 'Accepted', 'Review']);
    assert.equal(seen.viewed, names[3]);

    // The sheet in view turned a quarter clockwise from the keyboard, out of its field first:
    // the landscape drawing stands upright.
    await outOfFields(page);
    await until(async () => (await page.evaluate(() => window.__sheets())) > 3, 'the drawing of the fourth file');
    assert.equal((await look(page)).sheet, 'landscape');
    await page.keyboard.press('r');
    await until(async () => (await look(page)).sheet === 'portrait', 'the drawing turned');
    await shoot(page, 'turned');

    // The keyboard's shortcuts dialog opens with "?" and closes with Escape.
    await page.keyboard.press('?');
    const shortcuts = page.getByRole('dialog', { name: 'Keyboard shortcuts' });
    await shortcuts.getByText('Review loop').waitFor();
    await shoot(page, 'shortcuts-dialog');
    await page.keyboard.press('Escape');
    await shortcuts.waitFor({ state: 'detached' });

    // The viewed file's info and report dialogs, then the menu's account and release notes;
    // each opened with the pointer and closed with Escape.
    const panel = page.locator('[data-capture-panel]');
    const menu = toolbar(page).getByRole('button', { name: /^Menu/ });
    const item = (name) => page.getByRole('menuitem', { name, exact: true });
    const dialogs = [
      ['File info', 'file-info', panel.getByRole('button', { name: 'File info' })],
      ['Report this file', 'report', panel.getByRole('button', { name: 'Report this file' })],
      ['Account', 'account', menu, item('Account')],
      ["What's new", 'whats-new', menu, item("What's new")],
    ];
    for (const [title, shot, ...through] of dialogs) {
      for (const control of through) await pointAndClick(page, control);
      const dialog = page.getByRole('dialog', { name: title });
      await dialog.waitFor();
      if (title === 'File info') await dialog.getByText('Reading PDF…').waitFor({ state: 'detached' });
      if (title === "What's new") await dialog.frameLocator('iframe').getByText('Data Rules').waitFor();
      await shoot(page, `${shot}-dialog`);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
    }

    // The template: the settings dialog adds the original name, and saves.
    await pointAndClick(page, button(page, 'Settings'));
    const settings = page.locator('[data-settings-dialog]');
    await settings.getByRole('button', { name: 'Original Name' }).waitFor();
    await shoot(page, 'settings-dialog');
    await pointAndClick(page, settings.getByRole('button', { name: 'Original Name' }));
    await pointAndClick(page, settings.getByRole('button', { name: 'Save' }));
    await settings.waitFor({ state: 'detached' });
    await until(async () => (await look(page)).outputs[0].endsWith(' A-101.pdf'), 'the original name in the output names');

    // A data rule: in the rail, rules on and the titles in Title Case, applied.
    await pointAndClick(page, button(page, 'Data Rules'));
    const rail = page.locator('[data-rules-panel]');
    await pointAndClick(page, rail.getByRole('switch', { name: 'Data rules enabled' }));
    await pointAndClick(page, rail.getByRole('combobox').nth(2));
    await pointAndClick(page, page.getByRole('option', { name: 'Title Case', exact: true }));
    await page.getByRole('option', { name: 'Title Case', exact: true }).waitFor({ state: 'detached' });
    await shoot(page, 'rules-rail');
    const apply = rail.getByRole('button', { name: 'Apply' });
    await pointAndClick(page, apply);
    await until(() => apply.isDisabled(), 'the rules applied');
    await pointAndClick(page, button(page, 'Data Rules'));
    await rail.waitFor({ state: 'detached' });
    seen = await look(page);
    assert.deepEqual(
      seen.outputs.slice(0, 2),
      ['001 A-101 - Floor Plan - Level 1 A-101.pdf', '002 A-101 - Floor Plan - Level 1 A-102.pdf'],
    );

    // Renaming in place needs the app: with all rows checked, Rename All refuses each file.
    await pointAndClick(page, page.getByRole('checkbox', { name: 'Select all rows' }));
    await pointAndClick(page, button(page, 'Rename All'));
    await toast(page, '0 renamed, 20 failed').waitFor();
    await shoot(page, 'rename-refused');
    // So does exporting copies to a folder.
    await pointAndClick(page, button(page, 'Export All'));
    await toast(page, "Export isn't available in the browser").waitFor();
    await shoot(page, 'export-refused');
    seen = await look(page);
    assert.deepEqual(seen.rows, names, 'no file renamed');

    // What a browser offers instead: the viewer's download of the file in view (here the
    // sideways sheet, at the end of the list), the service's processed copy under its name.
    await pointAndClick(page, page.locator('[data-row-id]').filter({ hasText: names[19] }).locator('[data-output-name]'));
    await until(async () => (await look(page)).viewed === names[19], 'the sideways sheet in view');
    const download = page.waitForEvent('download');
    await pointAndClick(page, page.getByRole('toolbar', { name: 'Viewer toolbar' }).getByRole('button', { name: 'Download PDF' }));
    const file = await download;
    assert.equal(file.suggestedFilename(), names[19]);
    const copy = await PDFDocument.load(await readFile(await file.path()), { updateMetadata: false });
    assert.equal(copy.getProducer(), PROCESSED_PRODUCER);

    assert.deepEqual(await page.evaluate(() => window.__toasts()), [
      '0 renamed, 20 failedRenaming files is not supported in the browser',
      "Export isn't available in the browser",
    ]);

    // The list and the file store's settings live in the page's in-memory database, so a
    // reload starts empty again, with the template back to its default.
    await page.reload();
    await page.locator('[data-empty-state]').getByText("Let's get started!").waitFor();
    await shoot(page, 'reloaded');
    assert.equal(await page.locator('[data-row-id]').count(), 0);
    assert.match(await page.locator('[data-settings-snapshot]').innerText(), /Filename format\s+001 A101 - FLOOR PLAN\.pdf\s+Edit/);
  } finally {
    await context.close();
    workspace.setFeed({ releases: [] });
  }
  assert.deepEqual(errors, []);
});
