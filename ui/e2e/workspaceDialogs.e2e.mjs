// Every dialog the workspace mounts, opened from the workspace's own menus and buttons in a
// real engine (Debian's Chromium, browser mode) against the service double: each shows its
// title, closes once with Escape and once with its own button, and gives the focus back to
// the workspace rather than leaving it on the page's body.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { ONE_RELEASE, startBrowserWorkspace } from './support/browserWorkspace.mjs';
import { scratchFolder } from './support/scratch.mjs';

let workspace;
let work;

before(async () => {
  workspace = await startBrowserWorkspace();
  work = await scratchFolder('lunvar-workspace-dialogs-');
});

after(async () => {
  await workspace?.close();
  await work?.remove();
});

const toolbar = (page) => page.getByRole('toolbar', { name: 'App toolbar' });
const capture = (page) => page.locator('[data-capture-place]');

async function fromAppMenu(page, item) {
  await toolbar(page).getByRole('button', { name: /^Menu/ }).click();
  await page.getByRole('menuitem', { name: item }).click();
}

// How each dialog is reached from the workspace, the button the focus goes back to (a menu
// item is gone by then, so its menu's button), and the button of its own that closes it.
const menuButton = /^Menu/;
const dialogs = [
  {
    title: 'Settings',
    open: (page) => toolbar(page).getByRole('button', { name: 'Settings' }).click(),
    opener: 'Settings',
    closeWith: 'Cancel',
  },
  { title: 'Account', open: (page) => fromAppMenu(page, 'Account'), opener: menuButton, closeWith: 'Close' },
  { title: "What's new", open: (page) => fromAppMenu(page, "What's new"), opener: menuButton, closeWith: 'Close' },
  {
    title: 'Keyboard shortcuts',
    open: (page) => fromAppMenu(page, /^Keyboard shortcuts/),
    opener: menuButton,
    closeWith: 'Close',
  },
  {
    title: 'File info',
    open: (page) => capture(page).getByRole('button', { name: 'File info' }).click(),
    opener: 'File info',
    closeWith: 'Done',
  },
  {
    title: 'Report this file',
    open: (page) => capture(page).getByRole('button', { name: 'Report this file' }).click(),
    opener: 'Report this file',
    closeWith: 'Cancel',
  },
];

/** Where the focus is once the dialog has gone: on a workspace control (named), in a dialog, or on the body. */
const focusPlace = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return 'body';
    if (el.closest('[role="dialog"], [role="alertdialog"]')) return 'dialog';
    if (!el.closest('[data-workspace]')) return `elsewhere: ${el.outerHTML.slice(0, 80)}`;
    return el.getAttribute('aria-label') ?? el.textContent.trim();
  });

test('each dialog opens from the workspace, closes with Escape and with its own button, and gives the focus back', async () => {
  workspace.setFeed(ONE_RELEASE);
  const { page, context, errors } = await workspace.open();
  try {
    // The embedded release page is answered here, so the dialog never reaches past the test.
    await context.route(/\/releases\/0\.6\.0\/embed/, (route) =>
      route.fulfill({ contentType: 'text/html', body: '<!doctype html><h1>Data Rules</h1>' }),
    );
    const path = await work.drawing('A-101.pdf');
    const chooser = page.waitForEvent('filechooser');
    await toolbar(page).getByRole('button', { name: 'Add Files' }).click();
    await (await chooser).setFiles([path]);
    await page.locator('[data-row-id]').first().click();
    // Reporting needs the file on the service, so its button comes once the upload is done.
    await capture(page).getByRole('button', { name: 'Report this file' }).waitFor();

    for (const { title, open, opener, closeWith } of dialogs) {
      for (const close of ['Escape', closeWith]) {
        await open(page);
        const dialog = page.getByRole('dialog', { name: title });
        await dialog.waitFor();
        assert.equal((await dialog.getByRole('heading').first().innerText()).trim(), title);
        if (close === 'Escape') await page.keyboard.press('Escape');
        // Where the title bar's icon and a bottom button share a name, the bottom one (last) is taken.
        else await dialog.getByRole('button', { name: close, exact: true }).last().click();
        await dialog.waitFor({ state: 'detached' });
        await page.locator('[role="dialog"]').waitFor({ state: 'detached' });
        // Focus comes back as the dialog unmounts; wait for it, then say where it went if it did not.
        await page
          .waitForFunction(() => document.activeElement?.closest('[data-workspace]') && !document.activeElement.closest('[role="dialog"]'), null, { timeout: 5000 })
          .catch(() => {});
        const back = opener instanceof RegExp ? opener : new RegExp(`^${opener}$`);
        assert.match(await focusPlace(page), back, `${title}, closed with ${close}`);
      }
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    workspace.setFeed({ releases: [] });
  }
});
