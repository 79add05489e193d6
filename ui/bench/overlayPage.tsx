// The OCR overlay and the capture panel alone in a page, timed in the page itself: the
// overlay drawn, a hover change (and how many shapes it touched), frames while panning, and
// a keystroke in a field (and whether it wrote anything).
import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { CapturePanel } from '../preview/CapturePanel';
import { OcrOverlay } from '../preview/OcrOverlay';
import type { OcrPage } from '../service/wireRecords';

const PAGE_W = 2448;
const PAGE_H = 1584;

function ocrPage(lines: number): OcrPage {
  const cols = Math.ceil(Math.sqrt(lines * (PAGE_W / PAGE_H)));
  const w = PAGE_W / cols;
  const h = PAGE_H / Math.ceil(lines / cols);
  return {
    pageNumber: 1,
    width: PAGE_W,
    height: PAGE_H,
    angle: 0,
    lines: Array.from({ length: lines }, (_, i) => {
      const x = (i % cols) * w + 2;
      const y = Math.floor(i / cols) * h + 2;
      return { polygon: [x, y, x + w - 4, y, x + w - 4, y + h - 4, x, y + h - 4], content: `LINE ${i}` };
    }),
  };
}

const frame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

function mount(): { viewport: HTMLDivElement; host: HTMLDivElement; root: ReturnType<typeof createRoot> } {
  document.body.innerHTML = '';
  const viewport = document.createElement('div');
  Object.assign(viewport.style, { position: 'absolute', inset: '0', width: '1200px', height: '800px', overflow: 'auto' });
  const host = document.createElement('div');
  Object.assign(host.style, { position: 'relative', width: `${PAGE_W * 1.5}px`, height: `${PAGE_H * 1.5}px` });
  viewport.append(host);
  document.body.append(viewport);
  return { viewport, host, root: createRoot(host) };
}

export async function drawOverlay(lines: number) {
  const { viewport, root } = mount();
  const page = ocrPage(lines);
  const started = performance.now();
  flushSync(() =>
    root.render(
      <FluentProvider theme={webLightTheme}>
        <OcrOverlay
          page={page}
          canvasWidth={PAGE_W * 1.5}
          canvasHeight={PAGE_H * 1.5}
          rotation={90}
          onLineClick={() => {}}
          boundsRef={{ current: viewport }}
        />
      </FluentProvider>,
    ),
  );
  document.body.getBoundingClientRect();
  const committed = performance.now();
  await frame();
  const painted = performance.now();
  return { viewport, root, drawMs: committed - started, toFrameMs: painted - started };
}

export async function runOverlayBenchmark() {
  // Drawing with 2,000 lines; hovering is timed with the real pointer (prepareHover).
  // Drawing and hover with 2,000 lines.
  const { viewport, root, drawMs, toFrameMs } = await drawOverlay(2000);
  const shapes = [...document.querySelectorAll('polygon')];
  void shapes;
  root.unmount();

  // Panning over 5,000 lines: frame intervals while the viewport scrolls every frame.
  const pan = await drawOverlay(5000);
  const intervals: number[] = [];
  let last = await frame();
  for (let i = 0; i < 120; i++) {
    pan.viewport.scrollLeft = (i * 23) % 1800;
    pan.viewport.scrollTop = (i * 11) % 900;
    const now = await frame();
    intervals.push(now - last);
    last = now;
  }
  pan.root.unmount();

  // A keystroke in a field.
  const { root: panelRoot } = mount();
  let writes = 0;
  flushSync(() =>
    panelRoot.render(
      <FluentProvider theme={webLightTheme}>
        <CapturePanel
          fileId="f1"
          filename="A-101.pdf"
          metadata={{ sheet_number: 'A-101', sheet_title: 'FLOOR PLAN' }}
          autoFields={['sheet_title']}
          pinnedFields={[]}
          ruledFields={[]}
          onTogglePin={() => {}}
          filenamePreview="001 A-101 - FLOOR PLAN.pdf"
          hasNext
          onFieldChanged={() => void writes++}
          onAdvance={() => {}}
          onClearAll={() => {}}
          onConfirm={() => {}}
          onArmedChange={() => {}}
          captureReady
        />
      </FluentProvider>,
    ),
  );
  const box = document.querySelector('textarea')!;
  const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
  const keyMs: number[] = [];
  for (let i = 0; i < 40; i++) {
    const t0 = performance.now();
    flushSync(() => {
      setValue.call(box, `${box.value}X`);
      box.dispatchEvent(new Event('input', { bubbles: true }));
    });
    document.body.getBoundingClientRect();
    keyMs.push(performance.now() - t0);
    await frame();
  }
  const writesWhileTyping = writes;
  panelRoot.unmount();

  const sorted = (xs: number[]) => [...xs].sort((a, b) => a - b);
  const p = (xs: number[], q: number) => sorted(xs)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
  return {
    drawMs,
    toFrameMs,
    panMaxFrameMs: Math.max(...intervals.slice(1)),
    panP95FrameMs: p(intervals.slice(1), 0.95),
    keyMedianMs: p(keyMs, 0.5),
    keyMaxMs: Math.max(...keyMs),
    writesWhileTyping,
  };
}

/**
 * 2,000 lines under the real pointer: each pointer entry into a shape is timed to the moment
 * its tooltip is placed, and every attribute change of a shape is counted.
 */
export async function prepareHover() {
  const { viewport } = await drawOverlay(2000);
  const state = { t0: 0, latencies: [] as number[], shapeChanges: 0 };
  document.addEventListener('pointerover', (event) => {
    if (event.target instanceof SVGPolygonElement) state.t0 = performance.now();
  }, true);
  new MutationObserver((records) => {
    for (const r of records) {
      const el = r.target as Element;
      if (el.tagName === 'polygon') state.shapeChanges++;
      if (el instanceof HTMLElement && el.dataset.lineTooltip !== undefined && el.style.visibility === 'visible' && state.t0) {
        state.latencies.push(performance.now() - state.t0);
        state.t0 = 0;
      }
    }
  }).observe(viewport, { attributes: true, subtree: true });
  const centres = [...document.querySelectorAll('polygon')].map((shape) => {
    const r = shape.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, inView: r.top > 0 && r.bottom < 780 && r.left > 0 && r.right < 1180 };
  });
  (window as unknown as { __hover: typeof state }).__hover = state;
  return centres.filter((c) => c.inView).slice(0, 400);
}

/** The hover figures so far, and how many shapes are in the hover state right now. */
export function hoverFigures() {
  const { latencies, shapeChanges } = (window as unknown as { __hover: { latencies: number[]; shapeChanges: number } }).__hover;
  const sorted = [...latencies].sort((a, b) => a - b);
  const lookingHovered = [...document.querySelectorAll('polygon')].filter((el) => el.matches(':hover')).length;
  return {
    count: latencies.length,
    medianMs: sorted[Math.floor(sorted.length / 2)] ?? NaN,
    maxMs: sorted.at(-1) ?? NaN,
    shapeChanges,
    lookingHovered,
  };
}
