// The format editor under real keys and a real pointer in an engine no test driver reaches
// (WebKitGTK's MiniBrowser): the page sets each step up and asks the test for the keys or
// the drag; the test sends them through the X server and ends each request with F8, whose
// arrival tells the page that everything before it has been handled.
import { renderFilename } from '../../naming';
import { SAMPLE_METADATA, SAMPLE_ORIGINAL } from '../../dialogs/settingsDraft';
import { joinTemplate } from '../../dialogs/templateTokens';

type Harness = { ready: boolean; openSettings(tab: 'format' | null): void };
export type Request =
  | { focus: true }
  | { keys: string[]; type?: string }
  | { calibrate: [number, number] }
  | { drag: { from: [number, number]; to: [number, number] } };

const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
async function until(check: () => boolean, what: string) {
  for (let i = 0; i < 900 && !check(); i++) await frame();
  if (!check()) throw new Error(`timed out: ${what}`);
}

const box = () => document.querySelector('[data-format-editor]') as HTMLElement;
const surface = () => document.querySelector('[data-settings-dialog]') as HTMLElement;
const boxText = () =>
  [...box().childNodes].map((n) => (n.nodeType === 3 ? n.textContent : ((n as HTMLElement).dataset?.token ?? ''))).join('');
const preview = () => document.querySelector('[data-name-preview]')?.textContent ?? null;
/** Elements in the box that are not pills (nor inside one): what the value does not read. */
const strays = () => [...box().querySelectorAll('*')].filter((el) => !el.closest('[data-token]')).map((el) => el.tagName);
/** What the box shows and what the dialog took from it, once the dialog has caught up (or not). */
async function seen() {
  const follows = () => preview() === renderFilename(joinTemplate([boxText()]), 0, 3, 1, SAMPLE_METADATA, SAMPLE_ORIGINAL);
  for (let i = 0; i < 60 && !follows(); i++) await frame();
  return { box: boxText(), preview: preview(), strays: strays() };
}

function select(node: Node, start: number, end = start) {
  const range = document.createRange();
  range.setStart(node, start);
  range.setEnd(node, end);
  getSelection()!.removeAllRanges();
  getSelection()!.addRange(range);
}
const caretAtEnd = () => {
  box().focus();
  select(box(), box().childNodes.length);
};

let marks = 0;
window.addEventListener(
  'keydown',
  (e) => {
    if (e.key !== 'F8') return;
    e.preventDefault();
    marks++;
  },
  true,
);
// Where the page saw the pointer last, to turn page points into screen points.
let pointer: [number, number] = [0, 0];
window.addEventListener('mousemove', (e) => (pointer = [e.clientX, e.clientY]), true);

export async function runEditorKeysCheck(post: (message: Request) => Promise<unknown>) {
  /** Asks for input and waits until the F8 after it has arrived. */
  const ask = async (request: Request) => {
    const before = marks;
    await post(request);
    await until(() => marks > before, JSON.stringify(request));
  };
  const harness = (window as unknown as { harness: Harness }).harness;
  await until(() => harness.ready, 'harness');
  harness.openSettings('format');
  await until(() => !!box(), 'editor');
  await until(
    () => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().iterations === Infinity),
    'dialog in place',
  );
  await ask({ focus: true });
  const results: Record<string, unknown> = {};
  // Reported with the error when a step fails.
  (window as unknown as { partial: unknown }).partial = results;

  // Formatting keys over the selected text run " - ", then typing over it.
  box().focus();
  const dash = [...box().childNodes].find((n) => n.nodeType === 3 && n.textContent === ' - ')!;
  select(dash, 0, 3);
  await ask({ keys: ['ctrl+b', 'ctrl+i', 'ctrl+u', 'ctrl+b'] });
  results.formatted = await seen();
  await ask({ keys: [], type: '_x_' });
  results.typedOver = await seen();

  // A real copy of two lines from a text field, a real paste, and undo.
  const field = document.createElement('textarea');
  field.value = 'rev\nB';
  surface().append(field);
  field.focus();
  field.select();
  await ask({ keys: ['ctrl+c'] });
  caretAtEnd();
  await ask({ keys: [], type: ' ab' });
  await ask({ keys: ['ctrl+v'] });
  results.pasted = await seen();
  // WebKitGTK binds no key to undo; the engine's own undo command stands in for it.
  document.execCommand('undo');
  results.undoPaste = await seen();
  document.execCommand('undo');
  results.undoTyping = await seen();
  field.remove();

  // Text committed without a key press, with line breaks in it, as an input method or
  // dictation commits it (GTK's built-in input method cannot commit a line break): the
  // engine's typing command, which raises the same beforeinput an input method's does.
  caretAtEnd();
  document.execCommand('insertText', false, ' c\nd\r\ne');
  results.committed = await seen();
  await ask({ keys: ['shift+Return', 'Return', 'ctrl+Return'] });
  results.newLineKeys = await seen();

  // Marked-up text over two lines dragged in from a source in the dialog.
  const source = document.createElement('div');
  source.draggable = true;
  source.textContent = 'drag me';
  source.style.padding = '6px';
  source.addEventListener('dragstart', (e) => {
    e.dataTransfer!.setData('text/html', '<b>rev</b><br><i>B</i>');
    e.dataTransfer!.setData('text/plain', 'rev\nB');
  });
  surface().append(source);
  await frame();
  await ask({ calibrate: [600, 400] });
  const offset = [600 - pointer[0], 400 - pointer[1]];
  const from = source.getBoundingClientRect();
  const end = box().getBoundingClientRect();
  let dropped = false;
  box().addEventListener('drop', () => (dropped = true), true);
  await ask({
    drag: {
      from: [Math.round(from.left + 12 + offset[0]), Math.round(from.top + from.height / 2 + offset[1])],
      to: [Math.round(end.right - 8 + offset[0]), Math.round(end.top + end.height / 2 + offset[1])],
    },
  });
  await until(() => dropped, 'the drop');
  results.dropped = await seen();
  return results;
}
