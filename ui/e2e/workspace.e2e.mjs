// The workspace in a real engine (Debian's Chromium, browser mode) against the service
// double: the empty state, adding files with six uploads at a time, the drop overlay, the
// toolbar's labels and counts, the credit and release banners, and the toasts.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startBrowserWorkspace } from './support/browserWorkspace.mjs';
import { scratchFolder } from './support/scratch.mjs';

let workspace;
let work;

before(async () => {
  workspace = await startBrowserWorkspace();
  work = await scratchFolder('lunvar-workspace-');
});

after(async () => {
  await workspace?.close();
  await work?.remove();
});

/** Copies of one drawing under distinct names. */
async function drawings(count, stem = 'sheet') {
  const paths = [];
  for (let i = 1; i <= count; i++) {
    const path = await work.drawing(`${stem}-${String(i).padStart(2, '0')}.pdf`);
    paths.push(path);
  }
  return paths;
}

async function addByDialog(page, paths) {
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('toolbar', { name: 'App toolbar' }).getByRole('button', { name: 'Add Files' }).click();
  await (await chooser).setFiles(paths);
}

/** Files dragged over the window: a drag event carrying File objects, sent to the window. */
async function drag(page, type, names = []) {
  await page.evaluate(
    ({ type, names }) => {
      const data = new DataTransfer();
      for (const name of names) data.items.add(new File([new Uint8Array([37, 80, 68, 70])], name, { type: 'application/pdf' }));
      window.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true, relatedTarget: null }));
    },
    { type, names },
  );
}

const toolbar = (page) => page.getByRole('toolbar', { name: 'App toolbar' });
const rowCheck = (page, name) =>
  page.locator('[data-row-id]').filter({ hasText: name }).getByRole('checkbox', { name: 'Select row' });
const toast = (page, title) => page.locator('.fui-Toast').filter({ hasText: title });

test('the empty state shows the settings snapshot and only the items that need no files', async () => {
  const { page, context, errors } = await workspace.open();
  try {
    const empty = page.locator('[data-empty-state]');
    await empty.getByText("Let's get started!").waitFor();
    const snapshot = await page.locator('[data-settings-snapshot]').innerText();
    assert.match(snapshot, /Filename format\s+001 A101 - FLOOR PLAN\.pdf\s+Edit/);
    assert.match(snapshot, /Output folder\s+Not set\s+Set/);
    assert.match(snapshot, /Auto Rename\s+Off\s+Edit/);
    const items = await toolbar(page).getByRole('button').allInnerTexts();
    assert.deepEqual(items.map((t) => t.trim()), ['', 'Add Files', 'Settings']);
    assert.equal(await page.getByRole('textbox', { name: 'Filter files' }).count(), 0);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the toast the toaster shows itself at start is laid out but never seen, pointed at, focused or read out, and goes', async () => {
  const { page, context, errors } = await workspace.open();
  try {
    // Watched from the page's start: the open page is loaded again with the watcher in.
    await context.addInitScript(() => {
      const seen = { drawn: 0, width: 0, shown: false, hit: false, focused: false, said: [], gone: false };
      window.__warmUp = seen;
      new MutationObserver(() => {
        const toast = document.querySelector('[data-toaster-warm-up] .fui-Toast');
        if (toast) {
          seen.drawn++;
          const box = toast.getBoundingClientRect();
          seen.width = Math.max(seen.width, box.width);
          seen.shown ||= toast.checkVisibility({ visibilityProperty: true });
          seen.hit ||= !!document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)?.closest('[data-toaster-warm-up]');
          seen.focused ||= !!document.activeElement?.closest('[data-toaster-warm-up]');
        } else if (seen.drawn && !document.querySelector('[data-toaster-warm-up]')) seen.gone = true;
        for (const region of document.querySelectorAll('[aria-live]')) if (region.textContent) seen.said.push(region.textContent);
      }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    await page.reload();
    await page.waitForFunction(() => window.__warmUp.gone);
    const seen = await page.evaluate(() => window.__warmUp);
    assert.ok(seen.drawn > 0);
    // At a toast's own width, as the workspace's toaster lays its toasts out.
    assert.ok(seen.width > 200, `laid out ${seen.width} px wide`);
    assert.deepEqual([seen.shown, seen.hit, seen.focused, seen.said], [false, false, false, []]);
    assert.equal(await page.locator('[data-toaster-warm-up], .fui-Toast').count(), 0);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('fourteen added files upload six at a time, and every one gets there', async () => {
  const { page, context, errors } = await workspace.open();
  try {
    const held = [];
    let seen = 0;
    await context.route(/^https:\/\/uploads\.localhost:\d+\/uploads\//, (route) => {
      seen++;
      held.push(route);
    });
    await addByDialog(page, await drawings(14));
    const waitFor = async (test) => {
      for (let i = 0; i < 400 && !test(); i++) await page.waitForTimeout(25);
      assert.ok(test());
    };
    await waitFor(() => seen === 6);
    // Nothing more starts while six are in flight.
    await page.waitForTimeout(300);
    assert.equal(seen, 6);
    await held.shift().continue();
    await waitFor(() => seen === 7);
    while (seen < 14 || held.length > 0) {
      if (held.length > 0) await held.shift().continue();
      else await page.waitForTimeout(25);
    }
    await page.locator('[data-row-id]').nth(13).waitFor();
    assert.equal(await page.locator('[data-row-id]').count(), 14);
    await toolbar(page).getByText('14 files').waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('dragging files over the window shows the overlay; dropping them adds the PDFs', async () => {
  const { page, context } = await workspace.open();
  try {
    await page.locator('[data-empty-state]').waitFor();
    await drag(page, 'dragover', ['a.pdf']);
    await page.getByText('Drop PDF files here').waitFor();
    await drag(page, 'dragleave');
    await page.getByText('Drop PDF files here').waitFor({ state: 'hidden' });
    // What each frame from the drop on shows where the empty state was.
    await page.evaluate(() => {
      const seen = (window.__shown = []);
      const look = () => {
        const table = document.querySelector('[data-file-table]');
        const tableShown = table !== null && getComputedStyle(table).visibility === 'visible';
        const rows = document.querySelectorAll('[data-row-id]').length;
        const now = document.querySelector('[data-empty-state]') ? 'empty' : tableShown ? (rows > 0 ? 'rows' : 'no rows') : 'nothing';
        if (seen.at(-1) !== now) seen.push(now);
        if (now !== 'rows') requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    await drag(page, 'dragover', ['PLAN.PDF', 'notes.txt']);
    await drag(page, 'drop', ['PLAN.PDF', 'notes.txt']);
    await page.locator('[data-row-id]').first().waitFor();
    assert.equal(await page.getByText('Drop PDF files here').count(), 0);
    // The empty state gives way to the table with its rows, in one frame.
    await page.waitForFunction(() => window.__shown.at(-1) === 'rows');
    assert.deepEqual(await page.evaluate(() => window.__shown), ['empty', 'rows']);
    assert.deepEqual(await page.locator('[data-row-id]').allInnerTexts().then((rows) => rows.map((r) => r.includes('PLAN.PDF'))), [true]);
  } finally {
    await context.close();
  }
});

test('the toolbar names what its commands act on, and the count follows the filter', async () => {
  const { page, context } = await workspace.open();
  try {
    await addByDialog(page, await drawings(5, 'plan'));
    await toolbar(page).getByText('5 files').waitFor();
    const bar = toolbar(page);
    assert.equal(await bar.getByRole('button', { name: /^Remove/ }).count(), 0);
    assert.ok(await bar.getByRole('button', { name: 'Export File' }).isDisabled());

    await rowCheck(page, 'plan-02.pdf').click();
    await rowCheck(page, 'plan-04.pdf').click();
    for (const name of ['Remove (2)', 'Export 2 Files', 'Rename 2 Files']) await bar.getByRole('button', { name }).waitFor();

    // A Shift range runs over list positions from the anchor.
    await rowCheck(page, 'plan-01.pdf').click({ modifiers: ['Shift'] });
    await bar.getByRole('button', { name: 'Remove (4)' }).waitFor();
    await page.getByRole('checkbox', { name: 'Select all rows' }).click();
    for (const name of ['Export All', 'Rename All', 'Remove (5)']) await bar.getByRole('button', { name }).waitFor();

    // Viewing a row clears the checks.
    await page.locator('[data-row-id]').nth(2).click();
    await bar.getByRole('button', { name: 'Remove', exact: true }).waitFor();
    assert.equal(await page.getByRole('checkbox', { checked: true }).count(), 0);

    await page.getByRole('textbox', { name: 'Filter files' }).fill('plan-0');
    await bar.getByText('5 files').waitFor();
    await page.getByRole('textbox', { name: 'Filter files' }).fill('plan-03');
    await bar.getByText('1 of 5 files').waitFor();
    // The caret keys stay with the field; the toolbar's arrow movement does not take them.
    for (const key of ['ArrowLeft', 'ArrowLeft', 'Home', 'ArrowRight', 'End', 'ArrowLeft']) {
      await page.getByRole('textbox', { name: 'Filter files' }).press(key);
    }
    assert.deepEqual(
      await page.evaluate(() => [document.activeElement?.getAttribute('aria-label'), document.activeElement?.selectionStart]),
      ['Filter files', 'plan-03'.length - 1],
    );
    await page.getByRole('textbox', { name: 'Filter files' }).press('Escape');
    await bar.getByText('5 files').waitFor();

    await bar.getByRole('button', { name: 'Remove', exact: true }).click();
    await bar.getByText('4 files').waitFor();
  } finally {
    await context.close();
  }
});

test('a file that uses the last credit brings the banner, the caption and the refusal', async () => {
  workspace.double.setCredits({ balance: 1, low: true });
  const { page, context } = await workspace.open();
  try {
    await addByDialog(page, await drawings(1, 'last'));
    await page.getByText("You're out of credits.").waitFor();
    const bar = toolbar(page);
    await bar.getByText('Out of credits').waitFor();
    assert.ok(await bar.getByRole('button', { name: 'Add Files' }).isDisabled());
    await drag(page, 'dragover', ['more.pdf']);
    await drag(page, 'drop', ['more.pdf']);
    await toast(page, 'Out of credits').waitFor();
    assert.match(await toast(page, 'Out of credits').innerText(), /Contact Quillmoor to add more\./);
    assert.equal(await page.locator('[data-row-id]').count(), 1);
  } finally {
    await context.close();
    workspace.double.setCredits({ balance: 100, low: false });
  }
});

test('an unseen feature release has a banner and a dot until dismissed; export says it needs the app', async () => {
  workspace.setFeed({
    releases: [
      {
        version: '0.6.0',
        date: '2026-11-02',
        headline: 'Data Rules',
        feature: true,
        summary: ['Tidy sheet numbers and titles as they arrive.', 'More.'],
        url: '/releases/0.6.0',
        embedUrl: '/releases/0.6.0/embed',
      },
    ],
  });
  const { page, context } = await workspace.open();
  try {
    await page.evaluate(() => localStorage.setItem('lunvar_last_seen_version', '0.5.0'));
    await page.reload();
    await page.getByText('Introducing Data Rules.').waitFor();
    assert.match(await page.locator('[data-banner="release"]').innerText(), /Tidy sheet numbers and titles as they arrive\./);
    await toolbar(page).getByRole('button', { name: 'Menu — new release notes' }).waitFor();
    await page.getByRole('button', { name: 'Dismiss' }).click();
    await page.locator('[data-banner="release"]').waitFor({ state: 'detached' });
    await toolbar(page).getByRole('button', { name: 'Menu', exact: true }).waitFor();
    assert.equal(await page.locator('[data-unseen-dot]').count(), 0);

    await addByDialog(page, await drawings(1, 'export'));
    await page.locator('[data-row-id]').first().click();
    await page.locator('[data-row-id] [data-status="completed"]').first().waitFor();
    const exportButton = toolbar(page).getByRole('button', { name: 'Export File' });
    await page.waitForFunction(() => {
      const b = [...document.querySelectorAll('button')].find((x) => x.textContent?.trim() === 'Export File');
      return b && !b.disabled;
    });
    await exportButton.click();
    await toast(page, "Export isn't available in the browser").waitFor();
  } finally {
    await context.close();
    workspace.setFeed({ releases: [] });
  }
});

test('files removed while queued are never sent; one removed mid-upload is not confirmed', async () => {
  const { page, context, errors } = await workspace.open();
  try {
    workspace.double.clearLog();
    const held = [];
    await context.route(/^https:\/\/uploads\.localhost:\d+\/uploads\//, (route) => void held.push(route));
    await addByDialog(page, await drawings(8, 'queued'));
    for (let i = 0; i < 400 && held.length < 6; i++) await page.waitForTimeout(25);
    assert.equal(held.length, 6);
    // The last two wait their turn; the first is on its way.
    for (const name of ['queued-01.pdf', 'queued-07.pdf', 'queued-08.pdf']) await rowCheck(page, name).click();
    await toolbar(page).getByRole('button', { name: 'Remove (3)' }).click();
    await toolbar(page).getByText('5 files').waitFor();
    const release = async () => {
      while (held.length > 0) await held.shift().continue();
    };
    const done = page.waitForFunction(
      () => document.querySelectorAll('[data-row-id] [data-status="processing"], [data-row-id] [data-status="completed"]').length === 5,
    );
    while (!(await Promise.race([done.then(() => true), page.waitForTimeout(25).then(() => false)]))) await release();
    // The workers are free by now: a queued file they still took would be on its way within this.
    for (let i = 0; i < 20; i++) {
      await release();
      await page.waitForTimeout(25);
    }
    const log = workspace.double.log();
    assert.equal(log.filter((r) => r.path === '/api/v1/documents/upload-url').length, 6);
    assert.equal(log.filter((r) => r.method === 'PUT' && r.path.startsWith('/uploads/')).length, 6);
    assert.equal(log.filter((r) => r.path === '/api/v1/documents/confirm').length, 5);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('rows removed while their uploads hang give their upload places to the files still waiting', async () => {
  const { page, context, errors } = await workspace.open();
  try {
    workspace.double.clearLog();
    // The object store takes the first six uploads and never answers them.
    const hung = [];
    await context.route(/^https:\/\/uploads\.localhost:\d+\/uploads\//, (route) =>
      hung.length < 6 ? void hung.push(route) : route.continue(),
    );
    await addByDialog(page, await drawings(8, 'hung'));
    for (let i = 0; i < 400 && hung.length < 6; i++) await page.waitForTimeout(25);
    assert.equal(hung.length, 6);
    for (let i = 1; i <= 6; i++) await rowCheck(page, `hung-0${i}.pdf`).click();
    await toolbar(page).getByRole('button', { name: 'Remove (6)' }).click();
    await toolbar(page).getByText('2 files').waitFor();
    await page.waitForFunction(
      () => document.querySelectorAll('[data-row-id] [data-status="processing"], [data-row-id] [data-status="completed"]').length === 2,
      undefined,
      { timeout: 30_000 },
    );
    const log = workspace.double.log();
    assert.equal(log.filter((r) => r.path === '/api/v1/documents/confirm').length, 2);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

/** Adds the drawings and waits until every row has come back from the service. */
async function addProcessed(page, paths) {
  await addByDialog(page, paths);
  await page.waitForFunction(
    (n) => document.querySelectorAll('[data-row-id] [data-status="completed"]').length === n,
    paths.length,
    { timeout: 60_000 },
  );
}

test('a second right-click while a menu is open gets a menu that keeps the focus and acts on its own row', async () => {
  const { page, context, errors } = await workspace.open();
  try {
    await addByDialog(page, await drawings(4, 'menu'));
    const row = (name) => page.locator('[data-row-id]').filter({ hasText: name });
    await row('menu-03.pdf').click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Remove from list' }).waitFor();
    await row('menu-01.pdf').click({ button: 'right' });
    const menu = page.getByRole('menu');
    await menu.waitFor();
    // Past the frame in which the first menu would hand the focus back.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('role')), 'menuitem');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => !!document.activeElement?.closest('[role="menu"]')), true);
    assert.equal(await page.getByRole('menu').count(), 1);
    await page.getByRole('menuitem', { name: 'Remove from list' }).click();
    await toolbar(page).getByText('3 files').waitFor();
    assert.deepEqual(
      (await page.locator('[data-row-id]').allInnerTexts()).map((t) => t.match(/menu-\d+\.pdf/)[0]),
      ['menu-02.pdf', 'menu-03.pdf', 'menu-04.pdf'],
    );
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('Mod+Enter repeated before the first acceptance is stored confirms the file once', async () => {
  const { page, context, errors } = await workspace.open();
  try {
    await addProcessed(page, await drawings(1, 'accept'));
    await page.locator('[data-row-id]').first().click();
    await page.locator('[data-row-id]').getByText('Review').waitFor();
    workspace.double.clearLog();
    // Two key-downs in one task, as a repeating key sends them faster than a store write.
    await page.evaluate(() => {
      for (const repeat of [false, true]) {
        document.activeElement.dispatchEvent(
          new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', ctrlKey: true, repeat, bubbles: true, cancelable: true }),
        );
      }
    });
    await page.locator('[data-row-id]').getByText('Accepted').waitFor();
    await page.waitForTimeout(300);
    const confirmed = workspace.double.log().filter((r) => /\/metadata$/.test(r.path) && /"confirmed"/.test(r.body ?? ''));
    assert.equal(confirmed.length, 1);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

/** Each toolbar item's box, and whether a click at its centre lands on it. */
function toolbarItems(page) {
  return page.evaluate(() => {
    const bar = document.querySelector('[role="toolbar"]');
    const barBox = bar.getBoundingClientRect();
    return [...bar.querySelectorAll('button, input, .fui-Caption1')]
      .filter((el) => el.closest('[role="toolbar"] > *') && el.getBoundingClientRect().width > 0)
      .filter((el) => !el.parentElement.closest('button'))
      .map((el) => {
        const box = el.getBoundingClientRect();
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return {
          name: el.getAttribute('aria-label') || el.textContent.trim() || el.getAttribute('placeholder'),
          left: box.left,
          right: box.right,
          inside: box.left >= barBox.left && box.right <= barBox.right && box.right <= window.innerWidth,
          hit: el === hit || el.contains(hit),
        };
      });
  });
}

test('the toolbar never draws over itself from the least window width up, and Accept stays in sight', async () => {
  workspace.double.setCredits({ balance: 8, low: false });
  const { page, context, errors } = await workspace.open({ viewport: { width: 1280, height: 680 } });
  try {
    await addProcessed(page, await drawings(3, 'narrow'));
    await rowCheck(page, 'narrow-01.pdf').click();
    await rowCheck(page, 'narrow-02.pdf').click();
    for (const width of [900, 1000, 1100, 1200, 900]) {
      await page.setViewportSize({ width, height: 680 });
      await page.waitForFunction((w) => document.querySelector('[role="toolbar"]').clientWidth === w, width);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const items = await toolbarItems(page);
      const names = items.map((i) => i.name);
      for (const name of ['Add Files', 'Remove (2)', 'Settings', 'Export 2 Files', 'Rename 2 Files', 'Filter files', '3 files', '5 credits left', 'Data Rules']) {
        assert.ok(names.includes(name), `${width} px: ${name} is shown (${names.join(', ')})`);
      }
      for (const item of items) assert.ok(item.inside && item.hit, `${width} px: ${item.name} is in sight and takes its clicks`);
      const sorted = [...items].sort((a, b) => a.left - b.left);
      for (let i = 1; i < sorted.length; i++) {
        assert.ok(sorted[i].left >= sorted[i - 1].right - 0.5, `${width} px: ${sorted[i - 1].name} and ${sorted[i].name} overlap`);
      }
      await page.screenshot({ path: join(work.dir, `toolbar-${width}.png`) });
    }
    // The filter takes its clicks, and the rename button its own.
    await toolbar(page).getByRole('textbox', { name: 'Filter files' }).click();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Filter files');

    await page.setViewportSize({ width: 1000, height: 680 });
    await page.locator('[data-row-id]').filter({ hasText: 'narrow-03.pdf' }).click();
    const accept = page.locator('[data-capture-place]').getByRole('button', { name: /^Accept/ });
    await accept.waitFor();
    const box = await accept.boundingBox();
    assert.ok(box.y + box.height <= 680, `Accept ends at ${box.y + box.height}, below the window`);
    await accept.click({ trial: true });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    workspace.double.setCredits({ balance: 100, low: false });
  }
});
