// Reads a PDF as the preview's renderer (pdf.js) reads it: how many pages it shows and at what
// rotation. The renderer's parsing half runs in the calling thread, which is the rotation
// worker (or a test without workers), never the interface's own.
type Renderer = typeof import('pdfjs-dist/legacy/build/pdf.mjs');

let renderer: Promise<Renderer> | null = null;

function loadRenderer(): Promise<Renderer> {
  renderer ??= (async () => {
    // With its message handler on the global object pdf.js parses in this thread instead of
    // starting a worker of its own.
    const scope = globalThis as { pdfjsWorker?: unknown };
    scope.pdfjsWorker ??= await import('pdfjs-dist/legacy/build/pdf.worker.mjs');
    return import('pdfjs-dist/legacy/build/pdf.mjs');
  })();
  renderer.catch(() => {
    renderer = null;
  });
  return renderer;
}

/** Each page's rotation in degrees (0, 90, 180 or 270), in page order. */
export async function readPageRotations(bytes: Uint8Array): Promise<number[]> {
  const pdfjs = await loadRenderer();
  const task = pdfjs.getDocument({
    // The renderer may take the buffer over; the caller keeps its bytes.
    data: bytes.slice(),
    verbosity: pdfjs.VerbosityLevel.ERRORS,
    disableFontFace: true,
    useWorkerFetch: false,
  });
  try {
    const doc = await task.promise;
    const rotations: number[] = [];
    for (let n = 1; n <= doc.numPages; n++) rotations.push((await doc.getPage(n)).rotate);
    return rotations;
  } finally {
    await task.destroy();
  }
}
