// The renderer's parsing half, loaded into the thread that reads a document back.
declare module 'pdfjs-dist/legacy/build/pdf.worker.mjs' {
  export const WorkerMessageHandler: unknown;
}
