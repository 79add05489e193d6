// What the pane's page does inside the real program (the query names the scenario): each
// scenario drives the pane, asks the host for real input where it matters, and reports what
// it saw through the test program's probe command.
import { invoke } from '../../foundation/bridge';
import { localFileUrl } from '../../foundation/hostBridge';
import { api } from '../../service/api';
import type { PreviewDocument, PreviewPaneHandle } from '../../preview/previewTypes';
import { REST_MS } from '../../preview/restingSheet';

export interface Harness {
  setDocument: (doc: PreviewDocument | null) => void;
  handle: () => PreviewPaneHandle | null;
  setPin: (on: boolean) => void;
  realService: () => void;
}

const frame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function until<T>(what: string, test: () => T | null | undefined | false, limitMs = 60_000): Promise<T> {
  const start = performance.now();
  for (;;) {
    const value = test();
    if (value) return value;
    if (performance.now() - start > limitMs) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

/** A step of a scenario that names itself when it never ends. */
function step<T>(name: string, work: Promise<T>, limitMs = 20_000): Promise<T> {
  return Promise.race([
    work,
    new Promise<never>((_, reject) => setTimeout(() => reject(new Error(`timed out at: ${name}`)), limitMs)),
  ]);
}

const el = (selector: string) => document.querySelector(selector) as HTMLElement | null;
const isShown = () => {
  const wrapper = el('[data-page-wrapper]');
  return !!wrapper && getComputedStyle(wrapper).visibility === 'visible';
};
const messageText = () => el('[data-preview-message] [data-message-text]')?.innerText ?? null;
const frontCanvas = () => el('canvas[data-front]') as HTMLCanvasElement | null;

/** Counts finished renders: each one swaps the front canvas. */
function renderCounter() {
  let count = 0;
  const observer = new MutationObserver((records) => {
    for (const r of records) if ((r.target as Element).hasAttribute('data-front')) count++;
  });
  observer.observe(document.body, { subtree: true, attributes: true, attributeFilter: ['data-front'] });
  return { count: () => count, stop: () => observer.disconnect() };
}

/** The longest time the page's thread went without running a timer, while it runs. */
export function stallMeter() {
  let last = performance.now();
  let longest = 0;
  let running = true;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (running) setTimeout(() => channel.port2.postMessage(0), 0);
  };
  channel.port2.postMessage(0);
  return {
    stop: () => {
      running = false;
      return Math.max(longest, performance.now() - last);
    },
  };
}

function sheetDoc(path: string, over: Partial<PreviewDocument> = {}): PreviewDocument {
  const name = path.split('/').pop()!;
  return { fileId: `${name}-${Math.random()}`, filename: name, status: 'completed', localPath: path, rotation: null, ...over };
}

function darkPixels(canvas: HTMLCanvasElement): number {
  const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
  let dark = 0;
  for (let i = 0; i < data.length; i += 4) if (data[i] < 100 && data[i + 1] < 100 && data[i + 2] < 100) dark++;
  return dark;
}

function viewportCentre() {
  const rect = el('[data-preview-viewport]')!.getBoundingClientRect();
  return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
}

async function showSheet(harness: Harness, doc: PreviewDocument) {
  harness.setDocument(null);
  await until('the empty pane', () => !el('[data-page-wrapper]'));
  const started = performance.now();
  harness.setDocument(doc);
  await until('the sheet shown', () => isShown() || (messageText() && !messageText()!.startsWith('Loading')));
  return performance.now() - started;
}

const scenarios: Record<string, (harness: Harness, query: URLSearchParams) => Promise<Record<string, unknown>>> = {
  /** A real sheet drawn, then zoomed out by Ctrl+wheel through the display's own pointer. */
  async draw(harness, query) {
    harness.setPin(true);
    await showSheet(harness, sheetDoc(query.get('sheet')!));
    const canvas = frontCanvas()!;
    const drawn = { bitmap: [canvas.width, canvas.height], dark: darkPixels(canvas), message: messageText() };
    const renders = renderCounter();
    const percent = () => el('[data-zoom-percent]')!.innerText;
    const before = percent();
    await invoke('preview_probe_input', { kind: 'ctrl-wheel', ...viewportCentre(), clicks: 3, down: true });
    await until('the zoom committed', () => percent() !== before && renders.count() > 0, 20_000);
    await sleep(400);
    // The drawing the zoom replaced keeps no bitmap behind the new one.
    const hidden = el('[data-page-wrapper] canvas:not([data-front])') as HTMLCanvasElement | null;
    return { ...drawn, before, after: percent(), renders: renders.count(), hidden: hidden && [hidden.width, hidden.height] };
  },

  /**
   * A light sheet left drawn lets its renderer's worker go; a Ctrl+wheel zoom through the
   * display's pointer, and a turn at once after it, are then drawn as before.
   */
  async rested(harness, query) {
    const workers = { started: 0, live: 0 };
    const Base = window.Worker;
    window.Worker = class extends Base {
      stopped = false;
      constructor(...args: ConstructorParameters<typeof Worker>) {
        super(...args);
        workers.started++;
        workers.live++;
      }
      terminate() {
        if (!this.stopped) workers.live--;
        this.stopped = true;
        super.terminate();
      }
    };
    harness.setPin(true);
    await showSheet(harness, sheetDoc(query.get('sheet')!));
    const liveWhenShown = workers.live;
    await until('the renderer let go', () => workers.live === 0, 10_000);
    const renders = renderCounter();
    const percent = () => el('[data-zoom-percent]')!.innerText;
    const before = percent();
    await invoke('preview_probe_input', { kind: 'ctrl-wheel', ...viewportCentre(), clicks: 3, down: true });
    await until('the zoom committed', () => percent() !== before && renders.count() > 0, 20_000);
    const zoomed = frontCanvas()!;
    const afterZoom = { bitmap: [zoomed.width, zoomed.height], dark: darkPixels(zoomed), renders: renders.count() };
    harness.handle()!.rotateCW();
    await until('the turn drawn', () => frontCanvas()!.width === afterZoom.bitmap[1], 20_000);
    const turned = frontCanvas()!;
    return {
      liveWhenShown,
      before,
      after: percent(),
      afterZoom,
      turned: { bitmap: [turned.width, turned.height], dark: darkPixels(turned) },
      started: workers.started,
    };
  },

  /** The local file is gone; the service double's stored original is shown instead. */
  async cloud(harness, query) {
    harness.realService();
    api.setDataBaseUrl(query.get('api')!);
    api.setToken('preview-test-token');
    const bytes = new Uint8Array(await step<ArrayBuffer>('read', fetch(localFileUrl(query.get('sheet')!)).then((r) => r.arrayBuffer())));
    const ticket = await step('upload address', api.requestUploadUrl('A-101.pdf', bytes.length, 'application/pdf'));
    const put = await step(
      'upload',
      fetch(ticket.uploadUrl, { method: 'PUT', body: bytes, headers: { 'Content-Type': 'application/pdf' } }),
    );
    if (!put.ok) throw new Error(`upload answered ${put.status}`);
    await step('confirm', api.confirmUpload(ticket.documentId, true));
    let sawCloud = false;
    const watch = setInterval(() => {
      if (messageText() === 'Loading from the cloud…') sawCloud = true;
    }, 5);
    await step('shown', showSheet(harness, sheetDoc(query.get('missing')!, { documentId: ticket.documentId })), 60_000);
    clearInterval(watch);
    const canvas = frontCanvas();
    return { shown: isShown(), sawCloud, message: messageText(), dark: canvas ? darkPixels(canvas) : 0 };
  },

  /** An oversized scan is refused by its message; the renderer would call the file broken. */
  async oversized(harness, query) {
    await showSheet(harness, sheetDoc(query.get('sheet')!));
    return { shown: isShown(), message: messageText() };
  },

  /** At a device pixel ratio of 2 the bitmap stays within 4096 device pixels. */
  async scaled(harness, query) {
    await showSheet(harness, sheetDoc(query.get('sheet')!));
    const canvas = frontCanvas()!;
    return { dpr: window.devicePixelRatio, bitmap: [canvas.width, canvas.height], dark: darkPixels(canvas) };
  },

  /** Figures for one sheet: time to the page shown, the longest stall, zoom gesture frames. */
  async bench(harness, query) {
    harness.setPin(false);
    const stall = stallMeter();
    const settleToShown = (await showSheet(harness, sheetDoc(query.get('sheet')!))) - 150;
    const longestStall = stall.stop();
    const canvas = frontCanvas()!;
    const bitmap = [canvas.width, canvas.height];
    // A gesture of 20 Ctrl+wheel steps, one a frame, then its one redraw.
    const renders = renderCounter();
    const viewport = el('[data-preview-viewport]')!;
    const { x, y } = viewportCentre();
    const frames: number[] = [];
    let last = await frame();
    for (let i = 0; i < 20; i++) {
      viewport.dispatchEvent(new WheelEvent('wheel', { deltaY: -20, ctrlKey: true, clientX: x, clientY: y, bubbles: true, cancelable: true }));
      const now = await frame();
      frames.push(now - last);
      last = now;
    }
    await until('the gesture redrawn', () => renders.count() > 0, 60_000);
    await sleep(500);
    const gestureRedraws = renders.count();
    // A zoom step's redraw at once, and after the sheet has been left drawn long enough to rest.
    const zoomRedraw = async () => {
      const before = renders.count();
      const start = performance.now();
      harness.handle()!.zoomOut();
      await until('the zoom step redrawn', () => renders.count() > before, 60_000);
      return performance.now() - start;
    };
    const zoomStep = await zoomRedraw();
    await sleep(REST_MS + 1000);
    const zoomStepRested = await zoomRedraw();
    frames.sort((a, b) => a - b);
    return {
      settleToShown,
      longestStall,
      bitmap,
      gestureP95: frames[Math.ceil(frames.length * 0.95) - 1],
      gestureRedraws,
      zoomStep,
      zoomStepRested,
      message: messageText(),
    };
  },
};

export async function runHostScenario(harness: Harness, query: URLSearchParams) {
  const name = query.get('scenario')!;
  try {
    const result = await scenarios[name](harness, query);
    await invoke('preview_probe_report', { ok: true, scenario: name, ...result });
  } catch (err) {
    await invoke('preview_probe_report', { ok: false, scenario: name, error: String(err instanceof Error ? err.message : err) });
  }
}
