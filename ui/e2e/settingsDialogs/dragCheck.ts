// The format editor's pill drag driven from inside the page, for engines no test driver
// reaches (WebKitGTK's MiniBrowser): synthetic pointer events, the engine's own caret lookup.
type Harness = { ready: boolean; openSettings(tab: 'format' | null): void };

const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
async function until(check: () => boolean) {
  for (let i = 0; i < 600 && !check(); i++) await frame();
  if (!check()) throw new Error('timed out');
}

const box = () => document.querySelector('[data-format-editor]') as HTMLElement;
const pills = () => [...box().querySelectorAll<HTMLElement>('[data-token]')];
const boxText = () =>
  [...box().childNodes].map((n) => (n.nodeType === 3 ? n.textContent : ((n as HTMLElement).dataset?.token ?? ''))).join('');

function pointer(target: EventTarget, type: string, x: number, y: number) {
  target.dispatchEvent(
    new PointerEvent(type, { pointerId: 1, isPrimary: true, button: 0, buttons: 1, clientX: x, clientY: y, bubbles: true, cancelable: true }),
  );
}

/** Presses on a pill, moves in steps to the point and releases there (or first presses Escape). */
async function drag(pill: HTMLElement, x: number, y: number, { escape = false } = {}) {
  const r = pill.getBoundingClientRect();
  const from = { x: r.left + 8, y: r.top + r.height / 2 };
  pointer(pill, 'pointerdown', from.x, from.y);
  for (let i = 1; i <= 4; i++) pointer(window, 'pointermove', from.x + ((x - from.x) * i) / 4, from.y + ((y - from.y) * i) / 4);
  const shown = {
    ghost: document.querySelectorAll('[data-drag-ghost]').length,
    indicator: document.querySelectorAll('[data-drop-indicator]').length,
  };
  if (escape) box().dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  pointer(window, 'pointerup', x, y);
  await frame();
  return shown;
}

export async function runDragCheck() {
  const harness = (window as unknown as { harness: Harness }).harness;
  await until(() => harness.ready);
  harness.openSettings('format');
  await until(() => !!document.querySelector('[data-format-editor]'));
  await until(() =>
    document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity),
  );
  const results: Record<string, unknown> = {
    caretPositionFromPoint: typeof (document as { caretPositionFromPoint?: unknown }).caretPositionFromPoint,
    caretRangeFromPoint: typeof document.caretRangeFromPoint,
  };
  const end = box().getBoundingClientRect();
  const midY = end.top + end.height / 2;

  results.escape = await drag(pills()[0], end.right - 12, midY, { escape: true });
  results.afterEscape = boxText();
  results.dialogOpen = !!document.querySelector('[data-settings-dialog]');
  results.leftovers = document.querySelectorAll('[data-drag-ghost], [data-drop-indicator]').length;

  results.toEnd = await drag(pills()[0], end.right - 12, midY);
  results.afterToEnd = boxText();

  const title = pills()[1].getBoundingClientRect();
  await drag(pills()[2], title.left + 3, midY);
  results.afterBeforeTitle = boxText();

  // Into the middle of the text run " - ": the caret position there splits it.
  const text = [...box().childNodes].find((n) => n.nodeType === 3 && n.textContent === ' - ')!;
  const range = document.createRange();
  range.setStart(text, 1);
  range.setEnd(text, 2);
  const dash = range.getBoundingClientRect();
  await drag(pills()[0], dash.left + dash.width / 2 - 0.5, midY);
  results.afterIntoText = boxText();
  results.preview = document.querySelector('[data-name-preview]')?.textContent;
  return results;
}
