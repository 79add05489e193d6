// The settings dialog's format editor and the Data Rules rail in Debian's Chromium, on a
// page that mounts them over the real file store in browser mode. The editor's drags run
// twice: with the standard caret lookup and with only the older one WebKitGTK offers.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startHarnessServer } from './support/harnessPage.mjs';

const ui = dirname(dirname(fileURLToPath(import.meta.url)));
let harness;
let browser;
let base;

before(async () => {
  // The browser database's engine is served from public/, which the build fills.
  if (!existsSync(join(ui, 'public/tamsel/sql-wasm.wasm'))) execFileSync('node', [join(ui, 'scripts/copyPublic.mjs')]);
  harness = await startHarnessServer({ entries: ['e2e/settingsDialogs/settingsHarness.tsx'], include: ['sql.js'] });
  ({ base, browser } = harness);
});

after(async () => {
  await harness?.close();
});

async function openHarness({ olderCaretOnly = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 800 } });
  const page = await context.newPage();
  if (olderCaretOnly) {
    await page.addInitScript(() => {
      delete Document.prototype.caretPositionFromPoint;
    });
  }
  page.on('pageerror', (err) => console.error('[page]', err));
  await page.goto(`${base}/e2e/settingsDialogs/index.html`);
  await page.waitForFunction(() => window.harness?.ready);
  return { page, close: () => context.close() };
}

const editor = (page) => page.locator('[data-format-editor]');
const pills = (page) => editor(page).locator('[data-token]');
const preview = (page) => page.locator('[data-name-preview]').innerText();
// Chromium hands pointer moves to the page with the next frame, so a check after a move
// waits for its effect; a press or release delivers the moves before it first.
const dialogOpen = (page) => page.locator('[data-settings-dialog]').isVisible();
/** The template as the box holds it now (the value reported to the dialog shows in the preview). */
const boxText = (page) =>
  editor(page).evaluate((box) =>
    [...box.childNodes].map((n) => (n.nodeType === 3 ? n.textContent : (n.dataset?.token ?? ''))).join(''),
  );

async function openSettings(page) {
  await page.evaluate(() => window.harness.openSettings('format'));
  await editor(page).waitFor();
  // Positions are taken once the dialog has stopped moving in.
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity),
  );
}

async function caretAtEnd(page) {
  await editor(page).evaluate((box) => {
    box.focus();
    const range = document.createRange();
    range.selectNodeContents(box);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
  });
}

describe('format editor', () => {
  test('shows the template as pills and text, and reads it back unchanged', async () => {
    const { page, close } = await openHarness();
    await openSettings(page);
    assert.deepEqual(await pills(page).evaluateAll((ps) => ps.map((p) => p.firstChild.textContent)), [
      'Number',
      'Sheet Number',
      'Sheet Title',
    ]);
    assert.equal(await boxText(page), '{prefix} {sheet_number} - {sheet_title}');
    assert.equal(await preview(page), '001 A101 - FLOOR PLAN.pdf');
    await close();
  });

  test('typing over pills, a doubled space, Backspace beside a pill and inside text', async () => {
    const { page, close } = await openHarness();
    await openSettings(page);
    // Past the last pill: a press on a pill is the start of a drag, not a caret.
    const { width } = await editor(page).boundingBox();
    await editor(page).click({ position: { x: width - 4, y: 16 } });
    await page.keyboard.press('Control+A');
    await page.keyboard.type('Plan  ');
    // The box keeps both spaces; the value has one.
    assert.equal(await boxText(page), 'Plan  ');
    assert.equal(await preview(page), 'Plan.pdf');
    await page.getByRole('button', { name: 'Sheet Number', exact: true }).click();
    assert.equal(await preview(page), 'Plan A101.pdf');
    await page.keyboard.press('Backspace');
    assert.equal(await pills(page).count(), 0);
    assert.equal(await boxText(page), 'Plan  ');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    assert.equal(await boxText(page), 'Pla');
    // Enter keeps the template on one line.
    await page.keyboard.press('Enter');
    assert.equal(await boxText(page), 'Pla');
    await close();
  });

  test('Delete before a pill removes it; its remove control does too', async () => {
    const { page, close } = await openHarness();
    await openSettings(page);
    await editor(page).evaluate((box) => {
      box.focus();
      const range = document.createRange();
      range.setStart(box, 0);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await page.keyboard.press('Delete');
    assert.equal(await boxText(page), ' {sheet_number} - {sheet_title}');
    assert.equal(await preview(page), 'A101 - FLOOR PLAN.pdf');
    const last = pills(page).last();
    await last.hover();
    await last.locator('[data-remove]').click();
    assert.equal(await boxText(page), ' {sheet_number} - ');
    assert.equal(await preview(page), 'A101.pdf');
    await close();
  });

  test('a three-line paste arrives as one line and is read back like typing', async () => {
    const { page, close } = await openHarness();
    await openSettings(page);
    await caretAtEnd(page);
    await editor(page).evaluate((box) => {
      const data = new DataTransfer();
      data.setData('text/plain', ' rev\r\nB\nfinal');
      box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    assert.equal(await boxText(page), '{prefix} {sheet_number} - {sheet_title} rev B final');
    assert.equal(await preview(page), '001 A101 - FLOOR PLAN rev B final.pdf');
    await close();
  });

  /** Elements only (no pill) left in the box: what the value does not read. */
  const strayElements = (page) =>
    editor(page).evaluate((box) => [...box.querySelectorAll('*')].filter((el) => !el.closest('[data-token]')).map((el) => el.tagName));

  test('formatting keys change nothing; the box and the value stay the same', async () => {
    const { page, close } = await openHarness();
    await openSettings(page);
    // Select the text run " - " and press the formatting keys, then type over it.
    await editor(page).evaluate((box) => {
      box.focus();
      const run = [...box.childNodes].find((n) => n.nodeType === 3 && n.textContent === ' - ');
      const range = document.createRange();
      range.selectNodeContents(run);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    for (const key of ['Control+B', 'Control+I', 'Control+U', 'Control+B']) await page.keyboard.press(key);
    assert.deepEqual(await strayElements(page), []);
    assert.equal(await boxText(page), '{prefix} {sheet_number} - {sheet_title}');
    await page.keyboard.type('_x_');
    assert.deepEqual(await strayElements(page), []);
    assert.equal(await boxText(page), '{prefix} {sheet_number}_x_{sheet_title}');
    assert.equal(await preview(page), '001 A101_x_FLOOR PLAN.pdf');
    await close();
  });

  test('rich text dropped in arrives as one line of plain text where it is dropped', async () => {
    const { page, close } = await openHarness();
    await openSettings(page);
    // A source inside the dialog (the rest of the page lies under the modal's backdrop)
    // that drags marked-up text over two lines, as a word processor does.
    await page.locator('[data-settings-dialog]').evaluate((surface) => {
      const source = document.createElement('div');
      source.draggable = true;
      source.dataset.dragSource = '';
      source.textContent = 'drag me';
      source.addEventListener('dragstart', (e) => {
        e.dataTransfer.setData('text/html', '<b>rev</b><br><i>B</i>');
        e.dataTransfer.setData('text/plain', 'rev\nB');
      });
      surface.append(source);
    });
    const from = await page.locator('[data-drag-source]').boundingBox();
    const end = await editor(page).boundingBox();
    await page.mouse.move(from.x + 10, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(end.x + end.width - 8, end.y + end.height / 2, { steps: 6 });
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector('[data-name-preview]').textContent.includes('rev'));
    assert.deepEqual(await strayElements(page), []);
    assert.equal(await boxText(page), '{prefix} {sheet_number} - {sheet_title}rev B');
    assert.equal(await preview(page), '001 A101 - FLOOR PLANrev B.pdf');
    await close();
  });

  test('text committed without a key press keeps to one line', async () => {
    const { page, close } = await openHarness();
    await openSettings(page);
    await caretAtEnd(page);
    // As an input method or dictation commits it: no key events, a line break inside.
    await page.keyboard.insertText(' rev\nB\r\nfinal');
    assert.deepEqual(await strayElements(page), []);
    assert.equal(await boxText(page), '{prefix} {sheet_number} - {sheet_title} rev B final');
    assert.equal(await preview(page), '001 A101 - FLOOR PLAN rev B final.pdf');
    // Enter with Shift, a new line by another key, is refused too.
    await page.keyboard.press('Shift+Enter');
    assert.deepEqual(await strayElements(page), []);
    assert.equal(await boxText(page), '{prefix} {sheet_number} - {sheet_title} rev B final');
    await close();
  });

  test('Ctrl+Z takes back a paste, then the typing before it', async () => {
    const { page, close } = await openHarness();
    await openSettings(page);
    // A real copy from a text field inside the dialog, then a real paste into the box.
    await page.locator('[data-settings-dialog]').evaluate((surface) => {
      const field = document.createElement('textarea');
      field.dataset.copySource = '';
      field.value = 'rev\nB';
      surface.append(field);
    });
    await page.locator('[data-copy-source]').focus();
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Control+C');
    await caretAtEnd(page);
    await page.keyboard.type('ab');
    await page.keyboard.press('Control+V');
    assert.equal(await boxText(page), '{prefix} {sheet_number} - {sheet_title}abrev B');
    assert.equal(await preview(page), '001 A101 - FLOOR PLANabrev B.pdf');
    await page.keyboard.press('Control+Z');
    assert.equal(await boxText(page), '{prefix} {sheet_number} - {sheet_title}ab');
    assert.equal(await preview(page), '001 A101 - FLOOR PLANab.pdf');
    // Then the typing goes, in as many steps as Chromium split it into (a first letter may
    // stand alone).
    const original = '{prefix} {sheet_number} - {sheet_title}';
    for (let i = 0; i < 2 && (await boxText(page)) !== original; i++) await page.keyboard.press('Control+Z');
    assert.equal(await boxText(page), original);
    assert.equal(await preview(page), '001 A101 - FLOOR PLAN.pdf');
    await close();
  });

  test('inserting a field with no caret in the box appends it', async () => {
    const { page, close } = await openHarness();
    await openSettings(page);
    await page.getByRole('button', { name: 'Original Name' }).click();
    assert.equal(await boxText(page), '{prefix} {sheet_number} - {sheet_title}{original}');
    assert.equal(await preview(page), '001 A101 - FLOOR PLAN scan01.pdf');
    // Reset rebuilds the box from outside.
    await page.getByRole('button', { name: 'Reset to default' }).click();
    assert.equal(await pills(page).count(), 3);
    await close();
  });

  for (const olderCaretOnly of [false, true]) {
    const engine = olderCaretOnly ? 'caretRangeFromPoint only' : 'caretPositionFromPoint';
    test(`dragging a pill (${engine})`, async () => {
      const { page, close } = await openHarness({ olderCaretOnly });
      assert.equal(await page.evaluate(() => typeof document.caretPositionFromPoint), olderCaretOnly ? 'undefined' : 'function');
      await openSettings(page);
      const original = '{prefix} {sheet_number} - {sheet_title}';
      const number = pills(page).first();
      const box = await number.boundingBox();
      const start = { x: box.x + 10, y: box.y + box.height / 2 };

      // 4 px: still a click.
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      await page.mouse.move(start.x + 4, start.y);
      await page.mouse.up();
      assert.equal(await boxText(page), original);
      assert.equal(await page.locator('[data-drag-ghost]').count(), 0);

      // Released outside the box: nothing moves.
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      await page.mouse.move(start.x + 30, start.y, { steps: 3 });
      await page.locator('[data-drag-ghost]').waitFor();
      await page.mouse.move(start.x + 30, start.y + 120, { steps: 3 });
      await page.mouse.up();
      assert.equal(await boxText(page), original);
      assert.equal(await page.locator('[data-drag-ghost], [data-drop-indicator]').count(), 0);

      // Escape during a drag puts everything back and the dialog stays open.
      const end = await editor(page).boundingBox();
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      await page.mouse.move(end.x + end.width - 12, start.y, { steps: 4 });
      await page.locator('[data-drop-indicator]').waitFor();
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('[data-drag-ghost], [data-drop-indicator]').count(), 0);
      await page.mouse.up();
      assert.equal(await boxText(page), original);
      assert.equal(await dialogOpen(page), true);
      assert.equal(await number.evaluate((p) => p.style.opacity), '');

      // 5 px and on to the far end of the box: the pill moves there.
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      await page.mouse.move(start.x + 5, start.y);
      await page.locator('[data-drag-ghost]').waitFor();
      await page.mouse.move(end.x + end.width - 12, start.y, { steps: 4 });
      await page.mouse.up();
      assert.equal(await boxText(page), ' {sheet_number} - {sheet_title}{prefix}');
      assert.equal(await preview(page), 'A101 - FLOOR PLAN 001.pdf');

      // Dropped on the left half of a pill: just before it.
      const title = await pills(page).nth(1).boundingBox();
      const moved = await pills(page).last().boundingBox();
      await page.mouse.move(moved.x + 8, moved.y + moved.height / 2);
      await page.mouse.down();
      await page.mouse.move(title.x + 3, title.y + title.height / 2, { steps: 5 });
      await page.mouse.up();
      assert.equal(await boxText(page), ' {sheet_number} - {prefix}{sheet_title}');

      // A plain Escape (no drag) still closes the dialog.
      await page.keyboard.press('Escape');
      await page.locator('[data-settings-dialog]').waitFor({ state: 'detached' });
      await close();
    });
  }

  test('Save hands the template to the store and the names follow', async () => {
    const { page, close } = await openHarness();
    await page.evaluate(() => window.harness.addSheets([{ name: 'scan01.pdf', sheet_number: 'A-1', sheet_title: 'Roof' }]));
    await openSettings(page);
    assert.equal(await preview(page), '001 A-1 - Roof.pdf');
    await page.getByRole('button', { name: 'Original Name' }).click();
    await page.getByPlaceholder('1', { exact: true }).fill('7');
    await page.getByRole('button', { name: 'Save' }).click();
    await page.locator('[data-settings-dialog]').waitFor({ state: 'detached' });
    const state = await page.evaluate(() => window.harness.state());
    assert.equal(state.filenameTemplate, '{prefix} {sheet_number} - {sheet_title}{original}');
    assert.equal(state.prefixStart, 7);
    assert.equal(await page.locator('[data-names] li').first().innerText(), '007 A-1 - Roof scan01.pdf');
    await close();
  });
});

describe('settings Save', () => {
  test('cannot be cancelled while the folder is being stored, and then stores the whole draft', async () => {
    const { page, close } = await openHarness();
    await page.evaluate(() => window.harness.openSettings('output'));
    await page.getByRole('button', { name: 'Choose…' }).click();
    await page.getByRole('tab', { name: 'Automation' }).click();
    await page.getByRole('switch', { name: 'Auto Rename' }).click();
    await page.evaluate(() => window.harness.holdFolderStore());
    await page.getByRole('button', { name: 'Save' }).click();
    // Escape, twice as a hurried user does, and the buttons that would cancel: the dialog stays.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    assert.equal(await page.getByRole('button', { name: 'Cancel' }).isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Close', exact: true }).isDisabled(), true);
    assert.equal(await dialogOpen(page), true);
    assert.equal((await page.evaluate(() => window.harness.state())).autoRename, false);
    await page.evaluate(() => window.harness.releaseFolderStore());
    await page.locator('[data-settings-dialog]').waitFor({ state: 'detached' });
    const state = await page.evaluate(() => window.harness.state());
    assert.equal(state.autoRename, true);
    assert.equal(state.outputDirectory, 'Downloads');
    // The next opening starts from what was stored and cancels as usual.
    await page.evaluate(() => window.harness.openSettings('automation'));
    assert.equal(await page.getByRole('switch', { name: 'Auto Rename' }).isChecked(), true);
    await page.keyboard.press('Escape');
    await page.locator('[data-settings-dialog]').waitFor({ state: 'detached' });
    await close();
  });
});

describe('Data Rules rail', () => {
  async function railWithSheets(page) {
    await page.evaluate(() =>
      window.harness.addSheets([
        { name: 'one.pdf', sheet_number: 'a101', sheet_title: 'first floor plan' },
        { name: 'two.pdf', sheet_number: 'A-102', sheet_title: 'roof', pinned: ['sheet_title'] },
      ]),
    );
    await page.evaluate(() => window.harness.showRail(true));
    await page.locator('[data-rules-panel]').waitFor();
  }
  const impact = (page) => page.locator('[data-rules-impact]').innerText();
  const names = (page) => page.locator('[data-names] li').allInnerTexts();

  // The rail's drop-downs in order: number case, separator, title case, then the list's.
  const [NUMBER_CASE, SEPARATOR, TITLE_CASE] = [0, 1, 2];
  async function choose(page, nth, option) {
    await page.locator('[data-rules-panel] [role="combobox"]').nth(nth).click();
    await page.getByRole('option', { name: option, exact: true }).click();
  }

  test('a draft shows in the names at once; Apply saves it, Revert drops it', async () => {
    const { page, close } = await openHarness();
    await railWithSheets(page);
    assert.equal(await impact(page), 'Rules off — showing raw values.');
    await page.getByRole('switch', { name: 'Data rules enabled' }).click();
    await page.waitForFunction(() => window.harness.state().draftRules !== null);
    assert.equal(await impact(page), 'No files affected. · 1 pinned');
    await choose(page, SEPARATOR, 'Dash  (A-101)');
    await choose(page, TITLE_CASE, 'Title Case');
    await page.waitForFunction(() => document.querySelector('[data-rules-impact]').innerText.includes('Sheet Title'));
    assert.equal(await impact(page), '1/2 Sheet Number · 1/2 Sheet Title · 1 pinned');
    assert.deepEqual(await names(page), ['001 a-101 - First Floor Plan.pdf', '002 A-102 - roof.pdf']);
    await page.evaluate(() => window.harness.setStore({ autoRename: true }));
    assert.equal(
      await page.locator('[data-rules-warning]').innerText(),
      'Auto Rename is on — applying will rewrite file names on disk.',
    );
    await page.getByRole('button', { name: 'Apply' }).click();
    let state = await page.evaluate(() => window.harness.state());
    assert.equal(state.draftRules, null);
    assert.deepEqual(state.dataRules.sheetNumber, { case: 'as-is', separator: 'dash' });
    assert.equal(await page.locator('[data-rules-warning]').count(), 0);
    // Back to the saved rules by editing: the draft ends by itself.
    await choose(page, NUMBER_CASE, 'UPPERCASE');
    await page.waitForFunction(() => window.harness.state().draftRules !== null);
    await choose(page, NUMBER_CASE, 'Leave as-is');
    await page.waitForFunction(() => window.harness.state().draftRules === null);
    assert.equal(await page.getByRole('button', { name: 'Revert' }).isDisabled(), true);
    // Revert brings the saved rules back into the names.
    await choose(page, NUMBER_CASE, 'UPPERCASE');
    await page.waitForFunction(() => window.harness.state().draftRules !== null);
    await page.getByRole('button', { name: 'Revert' }).click();
    assert.deepEqual(await names(page), ['001 a-101 - First Floor Plan.pdf', '002 A-102 - roof.pdf']);
    state = await page.evaluate(() => window.harness.state());
    assert.equal(state.draftRules, null);
    await close();
  });

  test('adding replacements focuses the new find field, keeps Add in view and asks for room', async () => {
    const { page, close } = await openHarness();
    await railWithSheets(page);
    await page.evaluate(() => window.harness.setRailHeight(330));
    await page.getByRole('switch', { name: 'Data rules enabled' }).click();
    const add = page.getByRole('button', { name: 'Add' });
    for (let i = 0; i < 3; i++) await add.click();
    const finds = page.getByRole('textbox', { name: 'Find' });
    assert.equal(await finds.count(), 3);
    assert.equal(await finds.nth(2).evaluate((el) => el === document.activeElement), true);
    const grows = await page.evaluate(() => window.harness.log.grows);
    assert.ok(grows.length > 0 && grows.every((px) => px > 0), `grows ${grows}`);
    // The rail grew by what overflowed, so the Add button is in view.
    const [addBox, scroll] = await Promise.all([
      add.boundingBox(),
      page.locator('[data-rules-panel] > div').nth(1).boundingBox(),
    ]);
    assert.ok(addBox.y + addBox.height <= scroll.y + scroll.height + 1);
    // Typing goes straight in; a bad pattern in regex mode is flagged.
    await finds.nth(0).fill('([');
    await page.getByRole('checkbox', { name: 'Regex' }).first().click();
    await page.getByText('Not a valid pattern — this rule is ignored.').waitFor();
    await close();
  });

  test('closing right after a keystroke hands the draft over first', async () => {
    const { page, close } = await openHarness();
    await railWithSheets(page);
    await page.getByRole('switch', { name: 'Data rules enabled' }).click();
    await page.getByRole('button', { name: 'Add' }).click();
    await page.getByRole('textbox', { name: 'Find' }).fill('roof');
    await page.getByRole('button', { name: 'Apply' }).click();
    const state = await page.evaluate(() => window.harness.state());
    assert.equal(state.dataRules.replacements[0].find, 'roof');
    await close();
  });
});
