// The file table in a real engine (Debian's Chromium) with 10,000 rows: what is drawn when it
// is first shown and while scrolling, the filter, the keys, pointer drags with the list
// scrolling by itself, the one-time sort, the context menu and the column widths.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startFileTablePage } from './support/fileTablePage.mjs';

const ROWS = 10_000;
let table;

before(async () => {
  table = await startFileTablePage();
});

after(async () => {
  await table?.close();
});

// The page's list: file i is named after n = i * 7919 mod 10,000, a permutation.
const nameNumber = (i) => (i * 7919) % ROWS;

const row = (page, id) => page.locator(`[data-row-id="${id}"]`);
const scroller = (page) => page.locator('[data-file-table]');
const numberOf = (page, id) => row(page, id).getByRole('gridcell').nth(2).innerText();
const takeCalls = (page) => page.evaluate(() => window.__table.record.calls.splice(0));
const lastOrder = (page) => page.evaluate(() => window.__table.record.order);
const focusedRow = (page) => page.evaluate(() => document.activeElement?.getAttribute('data-row-id') ?? null);

async function until(page, test, what) {
  for (let i = 0; i < 400; i++) {
    if (await test()) return;
    await page.waitForTimeout(25);
  }
  assert.fail(`timed out waiting for ${what}`);
}

/** The drawn rows' boxes, top to bottom, and the part of the scroll area below the header. */
async function layout(page) {
  return page.evaluate(() => {
    const scroll = document.querySelector('[data-file-table]');
    const head = scroll.querySelector('[role="rowgroup"]').getBoundingClientRect();
    const area = scroll.getBoundingClientRect();
    const rows = [...scroll.querySelectorAll('[data-row-id]')]
      .map((el) => ({ id: el.getAttribute('data-row-id'), top: el.getBoundingClientRect().top, bottom: el.getBoundingClientRect().bottom }))
      .sort((a, b) => a.top - b.top);
    return { rows, top: head.bottom, bottom: area.top + scroll.clientHeight };
  });
}

function assertCovered({ rows, top, bottom }) {
  const shown = rows.filter((r) => r.bottom > top && r.top < bottom);
  assert.ok(shown.length > 0, 'some rows are shown');
  assert.ok(shown[0].top <= top + 0.5, `the first shown row starts at the header (${shown[0].top} > ${top})`);
  assert.ok(shown.at(-1).bottom >= bottom - 0.5, 'the shown rows reach the bottom');
  for (let i = 1; i < shown.length; i++) assert.ok(Math.abs(shown[i].top - shown[i - 1].bottom) < 1, 'rows leave no gap');
}

async function dragHandle(page, id, to, { steps = 12, before } = {}) {
  const box = await row(page, id).locator('[data-drag-handle]').boundingBox();
  const x = box.x + box.width / 2;
  await page.mouse.move(x, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(x, box.y + box.height / 2 + (to > box.y ? 8 : -8), { steps: 2 });
  await before?.();
  await page.mouse.move(x, to, { steps });
  return x;
}

test('10,000 rows: a window of them is drawn, scrolling three rows a frame leaves no gap, the last is numbered 10000', async () => {
  const { page, context, errors } = await table.open();
  try {
    assert.equal(await page.getByRole('grid', { name: 'Files' }).getAttribute('aria-rowcount'), String(ROWS + 1));
    assert.ok((await page.locator('[data-row-id]').count()) < 80);
    assertCovered(await layout(page));

    await scroller(page).evaluate(async (el) => {
      for (let frame = 0; frame < 120; frame++) {
        el.scrollTop += 3 * 32;
        await new Promise(requestAnimationFrame);
      }
    });
    await page.waitForTimeout(50);
    assertCovered(await layout(page));

    await scroller(page).evaluate((el) => (el.scrollTop = el.scrollHeight));
    await row(page, `f${ROWS - 1}`).waitFor();
    await until(page, async () => (await layout(page)).rows.length > 10, 'rows at the end');
    const end = await layout(page);
    assertCovered(end);
    assert.equal(end.rows.at(-1).id, `f${ROWS - 1}`);
    assert.ok(Math.abs(end.rows.at(-1).bottom - end.bottom) < 1, 'the last row ends at the bottom');
    assert.equal(await numberOf(page, `f${ROWS - 1}`), '10000');
    assert.ok((await page.locator('[data-row-id]').count()) < 80);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a list shown anew draws itself, then the rows in sight, then those beyond them for scrolling', async () => {
  const { page, context, errors } = await table.open({
    // How many rows the page held when it first held any, and how many frames began between
    // the table's coming into the page and its first rows.
    init: () =>
      new MutationObserver((_, watch) => {
        if (window.__frames === undefined && document.querySelector('[data-file-table]')) {
          window.__frames = 0;
          const count = () => (window.__frames++, requestAnimationFrame(count));
          requestAnimationFrame(count);
        }
        const drawn = document.querySelectorAll('[data-row-id]').length;
        if (drawn === 0) return;
        watch.disconnect();
        window.__firstDrawn = drawn;
        window.__framesBefore = window.__frames;
      }).observe(document, { childList: true, subtree: true }),
  });
  try {
    const { rows, top, bottom } = await layout(page);
    const inSight = rows.filter((r) => r.bottom > top && r.top < bottom).length;
    const first = await page.evaluate(() => window.__firstDrawn);
    assert.ok(first >= inSight && first <= inSight + 1, `${first} rows first, ${inSight} in sight`);
    // The table without rows had a frame of its own: the rows came in a later task.
    assert.ok((await page.evaluate(() => window.__framesBefore)) >= 1, 'a frame between the table and its rows');
    // Twelve beyond them, for scrolling.
    await until(page, async () => (await page.locator('[data-row-id]').count()) >= inSight + 12, 'the rows beyond');
    assertCovered(await layout(page));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the filter shows the matching files with their numbers in the whole list, and offers to clear itself', async () => {
  const { page, context } = await table.open();
  try {
    const filter = page.getByRole('textbox', { name: 'Filter files' });
    await filter.fill('SHEET-0000');
    const expected = [];
    for (let i = 0; i < ROWS; i++) if (nameNumber(i) < 10) expected.push(i);
    await until(page, async () => (await page.locator('[data-row-id]').count()) === expected.length, 'ten matches');
    const ids = await page.locator('[data-row-id]').evaluateAll((els) => els.map((el) => el.getAttribute('data-row-id')));
    assert.deepEqual(ids, expected.map((i) => `f${i}`));
    assert.equal(await numberOf(page, `f${expected[1]}`), String(expected[1] + 1).padStart(3, '0'));
    // No reordering while filtered: the handles are off.
    const handle = row(page, 'f0').locator('[data-drag-handle]');
    assert.equal(await handle.getAttribute('aria-disabled'), 'true');
    assert.equal(await handle.getAttribute('aria-label'), 'Clear filter to reorder');
    await dragHandle(page, `f${expected[1]}`, 400);
    await page.mouse.up();

    // The effective sheet title matches too, in any letter case.
    await filter.fill('plan 7919');
    await until(page, async () => (await page.locator('[data-row-id]').count()) === 1, 'one match');
    assert.equal(await page.locator('[data-row-id]').getAttribute('data-row-id'), 'f1');

    await filter.fill('nothing like this');
    await page.getByText('No files match').waitFor();
    await page.getByRole('button', { name: 'Clear filter' }).click();
    await row(page, 'f0').waitFor();
    const calls = await takeCalls(page);
    assert.deepEqual(calls.filter(([kind]) => kind === 'reorder'), []);
    assert.deepEqual(calls.at(-1), ['clearFilter']);
  } finally {
    await context.close();
  }
});

test('keys: arrows, Home and End view and focus rows; Space and Shift check; Ctrl+Shift moves the file', async () => {
  const { page, context } = await table.open();
  try {
    const grid = scroller(page);
    await row(page, 'f0').click();
    assert.equal(await grid.getAttribute('data-modality'), 'pointer');
    await row(page, 'f0').focus();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await until(page, async () => (await focusedRow(page)) === 'f2', 'focus on the third row');
    assert.equal(await grid.getAttribute('data-modality'), 'keyboard');
    assert.equal(await row(page, 'f2').getAttribute('tabindex'), '0');
    assert.equal(await page.locator('[data-row-id][tabindex="0"]').count(), 1);

    await page.keyboard.press('End');
    await until(page, async () => (await focusedRow(page)) === `f${ROWS - 1}`, 'focus on the last row');
    const { rows, bottom } = await layout(page);
    assert.ok(rows.find((r) => r.id === `f${ROWS - 1}`).bottom <= bottom + 0.5, 'the last row is scrolled into view');
    await page.keyboard.press('Home');
    await until(page, async () => (await focusedRow(page)) === 'f0', 'focus back on the first row');
    await page.keyboard.press('Enter');
    assert.deepEqual(
      (await takeCalls(page)).map(([kind, id]) => `${kind} ${id}`),
      ['view f0', 'view f1', 'view f2', `view f${ROWS - 1}`, 'view f0', 'view f0'],
    );

    // Space checks without viewing; Shift+Down adds the next row to the range.
    await page.keyboard.press(' ');
    await page.keyboard.press('Shift+ArrowDown');
    await until(page, async () => (await focusedRow(page)) === 'f1', 'focus on the second row');
    assert.deepEqual(await takeCalls(page), [
      ['toggle', 'f0', 0, false],
      ['toggle', 'f1', 1, true],
    ]);
    assert.equal(await row(page, 'f1').getAttribute('aria-selected'), 'true');

    await page.keyboard.press('Control+Shift+ArrowDown');
    await until(page, async () => (await numberOf(page, 'f1')) === '003', 'the moved file numbered 003');
    assert.deepEqual((await lastOrder(page)).slice(0, 4), ['f0', 'f2', 'f1', 'f3']);
    assert.equal((await lastOrder(page)).length, ROWS);
    assert.equal(await focusedRow(page), 'f1');
    // Ctrl+Down belongs to the review loop, not to the table.
    await page.keyboard.press('Control+ArrowDown');
    assert.deepEqual(
      (await takeCalls(page)).map(([kind]) => kind),
      ['reorder'],
    );
  } finally {
    await context.close();
  }
});

test('dragging a handle moves the file onto the row it is dropped on; a 3 px move is only a click', async () => {
  const { page, context, errors } = await table.open();
  try {
    // Less than 5 px: nothing moves, and the click stays off the row.
    const box = await row(page, 'f1').locator('[data-drag-handle]').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + 3);
    await page.mouse.up();
    assert.deepEqual(await takeCalls(page), []);

    const target = await row(page, 'f4').boundingBox();
    await dragHandle(page, 'f1', target.y + target.height / 2);
    // While held: the row follows the pointer at 70% opacity, its neighbours make room.
    assert.equal(await row(page, 'f1').evaluate((el) => getComputedStyle(el).opacity), '0.7');
    const moved = await row(page, 'f2').boundingBox();
    assert.ok(moved.y < (await row(page, 'f1').boundingBox()).y, 'the row below moved up');
    await page.mouse.up();
    await until(page, async () => (await lastOrder(page)) !== null, 'the reorder');
    assert.deepEqual((await lastOrder(page)).slice(0, 6), ['f0', 'f2', 'f3', 'f4', 'f1', 'f5']);
    assert.equal((await lastOrder(page)).length, ROWS);
    await until(page, async () => (await numberOf(page, 'f1')) === '005', 'the dropped file numbered 005');

    // Escape while dragging puts everything back.
    await dragHandle(page, 'f0', target.y);
    await page.keyboard.press('Escape');
    await page.mouse.up();
    assert.deepEqual((await takeCalls(page)).map(([kind]) => kind), ['reorder']);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('held near the bottom edge the list scrolls by itself, and the drop lands where the row is drawn', async () => {
  const { page, context } = await table.open();
  try {
    const area = await scroller(page).boundingBox();
    const x = await dragHandle(page, 'f0', area.y + area.height - 4, { steps: 8 });
    await until(page, () => scroller(page).evaluate((el) => el.scrollTop > 3000), 'the list to scroll');
    await page.mouse.move(x, area.y + area.height / 2, { steps: 6 });
    // The list is still while the pointer is in the middle; a new file arrives meanwhile.
    await page.evaluate(() => window.__table.controls.addFiles(1));
    await page.waitForTimeout(100);
    const held = await row(page, 'f0').boundingBox();
    await page.mouse.up();
    await until(page, async () => (await lastOrder(page)) !== null, 'the reorder');
    const order = await lastOrder(page);
    assert.equal(order.length, ROWS + 1);
    assert.equal(new Set(order).size, ROWS + 1);
    assert.equal(order.at(-1), 'f110000', 'the file added during the drag is kept');
    const at = order.indexOf('f0');
    assert.ok(at > 80, `moved far down (to ${at})`);
    // The row now sits at its new place, under where it was let go.
    await until(page, async () => (await numberOf(page, 'f0')) === String(at + 1).padStart(3, '0'), 'its new number');
    const landed = await row(page, 'f0').boundingBox();
    assert.ok(Math.abs(landed.y - held.y) <= held.height, `dropped at ${held.y}, drawn at ${landed.y}`);
  } finally {
    await context.close();
  }
});

test('sorting reorders the whole list once: ascending, then descending; blank titles stay last', async () => {
  const { page, context } = await table.open();
  try {
    const byName = page.getByRole('button', { name: 'Sort by file name', exact: true });
    await byName.click();
    await until(page, async () => (await lastOrder(page)) !== null, 'the sort');
    let order = await lastOrder(page);
    assert.equal(order.length, ROWS);
    assert.deepEqual(order.slice(0, 3).map((id) => nameNumber(Number(id.slice(1)))), [0, 1, 2]);
    await page.getByRole('button', { name: 'Sort by file name (descending)' }).click();
    await until(page, async () => (await lastOrder(page))[0] !== order[0], 'the second sort');
    order = await lastOrder(page);
    assert.deepEqual(order.slice(0, 2).map((id) => nameNumber(Number(id.slice(1)))), [9999, 9998]);

    for (const name of ['Sort by sheet title', 'Sort by sheet title (descending)']) {
      await page.getByRole('button', { name, exact: true }).click();
      await until(page, async () => (await lastOrder(page)) !== order, name);
      order = await lastOrder(page);
      const blanks = order.slice(-1000).map((id) => Number(id.slice(1)) % 10);
      assert.ok(blanks.every((d) => d === 3), 'the thousand blank titles come last');
    }
    // Numbers compare as numbers: "Plan 9" before "Plan 10".
    const titles = order.slice(0, -1000).map((id) => nameNumber(Number(id.slice(1))));
    assert.ok(titles.indexOf(9) > titles.indexOf(10), 'descending: 10 before 9');
  } finally {
    await context.close();
  }
});

test('right-clicking a row asks for its menu at the pointer; the header and the check box stay out of it', async () => {
  const { page, context } = await table.open();
  try {
    const box = await row(page, 'f3').boundingBox();
    await page.mouse.click(box.x + 300, box.y + 10, { button: 'right' });
    await page.getByRole('columnheader', { name: 'Status' }).click({ button: 'right' });
    await row(page, 'f2').getByRole('checkbox', { name: 'Select row' }).click();
    await row(page, 'f5').getByRole('checkbox', { name: 'Select row' }).click({ modifiers: ['Shift'] });
    await page.getByRole('checkbox', { name: 'Select all rows' }).click();
    assert.deepEqual(await takeCalls(page), [
      ['menu', 'f3', box.x + 300, box.y + 10],
      ['toggle', 'f2', 2, false],
      ['toggle', 'f5', 5, true],
      ['toggleAll', ROWS],
    ]);
  } finally {
    await context.close();
  }
});

test('column widths follow the table width: 1200 px and then 800 px', async () => {
  const { page, context } = await table.open({ width: 1200 });
  try {
    const widths = () =>
      page.evaluate(() => {
        const w = (id) => document.querySelector(`[data-column="${id}"]`).getBoundingClientRect().width;
        return { inner: document.querySelector('[data-file-table]').clientWidth, title: w('sheet_title'), output: w('output') };
      });
    const expected = (inner) => {
      const rest = Math.max(420, inner - 618);
      const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, Math.round(v)));
      return { title: clamp(0.44 * rest, 210, 700), output: clamp(0.56 * rest, 260, 900) };
    };
    let seen = await widths();
    assert.deepEqual({ title: seen.title, output: seen.output }, expected(seen.inner));
    await page.evaluate(() => (document.querySelector('[data-file-table]').parentElement.style.width = '800px'));
    await until(page, async () => (await widths()).title === 210, 'the narrow widths');
    seen = await widths();
    assert.deepEqual({ title: seen.title, output: seen.output }, { title: 210, output: 260 });
  } finally {
    await context.close();
  }
});

test('Tab reaches the table when its tab-stop row is scrolled out of the drawn rows', async () => {
  const { page, context, errors } = await table.open();
  try {
    const filter = page.getByRole('textbox', { name: 'Filter files' });
    /** Tab from the filter until the focus is on a row or has gone past the table. */
    const tabIntoTable = async () => {
      await filter.focus();
      for (let i = 0; i < 8; i++) {
        await page.keyboard.press('Tab');
        // The body stands in for a row that is not drawn and hands the focus on once it is.
        await page.waitForFunction(() => document.activeElement?.getAttribute('role') !== 'rowgroup');
        const where = await page.evaluate(() => {
          const el = document.activeElement;
          return { row: el?.getAttribute('data-row-id') ?? null, inTable: !!el?.closest('[data-file-table]') };
        });
        if (where.row || !where.inTable) return where.row;
      }
      return null;
    };
    const shown = (id) =>
      page.evaluate((id) => {
        const scroll = document.querySelector('[data-file-table]').getBoundingClientRect();
        const box = document.querySelector(`[data-row-id="${id}"]`).getBoundingClientRect();
        return box.top >= scroll.top && box.bottom <= scroll.bottom;
      }, id);

    // No file viewed: the first row is the tab stop.
    await scroller(page).evaluate((el) => (el.scrollTop = 200 * 32));
    await until(page, async () => (await row(page, 'f0').count()) === 0, 'the first row to leave the page');
    assert.equal(await tabIntoTable(), 'f0');
    assert.ok(await shown('f0'));

    // A viewed file scrolled far away is the tab stop.
    await row(page, 'f5').click();
    await scroller(page).evaluate((el) => (el.scrollTop = 5000 * 32));
    await until(page, async () => (await row(page, 'f5').count()) === 0, 'the viewed row to leave the page');
    assert.equal(await tabIntoTable(), 'f5');
    assert.ok(await shown('f5'));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
