// The yardstick of the preview's figures: the same renderer, worker and data folders drawing
// the same sheet at the same bitmap size into one canvas, with no pane and no React.
import { invoke } from '../../foundation/bridge';
import { localFileUrl } from '../../foundation/hostBridge';
import { openPdf } from '../../preview/pdfRenderer';
import { renderScale } from '../../preview/viewMath';
import { stallMeter } from './hostScenarios';

async function run() {
  const query = new URLSearchParams(location.search);
  const stall = stallMeter();
  const started = performance.now();
  const bytes = new Uint8Array(await (await fetch(localFileUrl(query.get('sheet')!))).arrayBuffer());
  const pdf = await openPdf(bytes).promise;
  const page = await pdf.getPage(1);
  const atOne = page.getViewport({ scale: 1, rotation: page.rotate });
  const scale = renderScale({ w: atOne.width, h: atOne.height }, 1, window.devicePixelRatio);
  const viewport = page.getViewport({ scale, rotation: page.rotate });
  const canvas = document.getElementById('page') as HTMLCanvasElement;
  canvas.width = Math.round(viewport.width);
  canvas.height = Math.round(viewport.height);
  canvas.style.width = `${atOne.width}px`;
  await page.render({ canvas, canvasContext: canvas.getContext('2d')!, viewport }).promise;
  await new Promise(requestAnimationFrame);
  const shown = performance.now() - started;
  return { shown, longestStall: stall.stop(), bitmap: [canvas.width, canvas.height] };
}

run().then(
  (result) => invoke('preview_probe_report', { ok: true, scenario: 'bare', ...result }),
  (err) => invoke('preview_probe_report', { ok: false, scenario: 'bare', error: String(err) }),
);
