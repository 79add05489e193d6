// Copies the PDF renderer's data folders and the browser SQL engine's wasm into public/ (or
// the folder given), under the fixed names the interface asks for at run time.
import { cpSync, mkdirSync, rmSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = dirname(dirname(fileURLToPath(import.meta.url)));
const pub = process.argv[2] ? resolve(process.argv[2]) : join(root, 'public');
const pdfjs = join(root, 'node_modules', 'pdfjs-dist');

rmSync(join(pub, 'folvane'), { recursive: true, force: true });
rmSync(join(pub, 'tamsel'), { recursive: true, force: true });
for (const folder of ['cmaps', 'standard_fonts', 'wasm']) {
  cpSync(join(pdfjs, folder), join(pub, 'folvane', folder), { recursive: true });
}
// The renderer's licence files carry its own project name; publish them under ours.
for (const [from, to] of [
  ['LICENSE_PDFJS_JBIG2', 'LICENSE_FOLVANE_JBIG2'],
  ['LICENSE_PDFJS_OPENJPEG', 'LICENSE_FOLVANE_OPENJPEG'],
  ['LICENSE_PDFJS_QCMS', 'LICENSE_FOLVANE_QCMS'],
]) {
  cpSync(join(pub, 'folvane', 'wasm', from), join(pub, 'folvane', 'wasm', to));
  rmSync(join(pub, 'folvane', 'wasm', from));
}
mkdirSync(join(pub, 'tamsel'), { recursive: true });
cpSync(join(root, 'node_modules', 'sql.js', 'dist', 'sql-wasm.wasm'), join(pub, 'tamsel', 'sql-wasm.wasm'));
