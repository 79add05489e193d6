// Page-side figures of the settings dialog and the Data Rules rail, on the dialogs test page
// (its harness): the dialog's first and later openings to a painted frame, and a keystroke
// in the rail's find field, with thousands of files listed, to the painted names and footer.
import { useFileStore } from '../pipeline';

type Harness = {
  ready: boolean;
  openSettings(tab: 'format' | null): void;
  showRail(open: boolean): void;
  fillMemory(count: number): void;
  addSheets(sheets: Array<{ name: string; sheet_number?: string; sheet_title?: string }>): Promise<string[]>;
};

const frame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
/** Resolves after the frame that follows the current one, that is once the change is painted. */
const painted = async () => {
  await frame();
  await frame();
  return performance.now();
};

async function until(check: () => boolean): Promise<void> {
  while (!check()) await frame();
}

async function timeOpening(harness: Harness): Promise<number> {
  const start = performance.now();
  harness.openSettings('format');
  await until(() => document.querySelector('[data-format-editor]') !== null);
  const ms = (await painted()) - start;
  harness.openSettings(null);
  await until(() => document.querySelector('[data-settings-dialog]') === null);
  return ms;
}

function typeInto(input: HTMLInputElement, text: string) {
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  setValue.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

export async function runDialogsBenchmark(files = 5000) {
  const harness = (window as unknown as { harness: Harness }).harness;
  await until(() => harness.ready);
  await harness.addSheets([{ name: 'scan0.pdf', sheet_number: 'a100', sheet_title: 'floor plan' }]);

  const openings: number[] = [];
  for (let i = 0; i < 4; i++) openings.push(await timeOpening(harness));

  harness.fillMemory(files);
  harness.showRail(true);
  await until(() => document.querySelector('[data-rules-panel]') !== null);
  (document.querySelector('[role="switch"][aria-label="Data rules enabled"]') as HTMLElement).click();
  await until(() => useFileStore.getState().draftRules !== null);
  const add = [...document.querySelectorAll('[data-rules-panel] button')].find((b) => b.textContent === 'Add') as HTMLElement;
  add.click();
  await until(() => document.querySelector('input[aria-label="Find"]') !== null);
  await painted();
  const find = document.querySelector('input[aria-label="Find"]') as HTMLInputElement;

  const keystrokes: number[] = [];
  const typed = 'level 12';
  for (let n = 1; n <= typed.length; n++) {
    const text = typed.slice(0, n);
    const start = performance.now();
    typeInto(find, text);
    await until(() => useFileStore.getState().draftRules?.replacements[0]?.find === text);
    keystrokes.push((await painted()) - start);
  }
  const sorted = [...keystrokes].sort((a, b) => a - b);
  return {
    userAgent: navigator.userAgent,
    files: useFileStore.getState().files.length,
    firstOpenMs: openings[0],
    laterOpensMs: openings.slice(1),
    keystrokeMedianMs: sorted[Math.floor(sorted.length / 2)],
    keystrokeMaxMs: sorted[sorted.length - 1],
  };
}
