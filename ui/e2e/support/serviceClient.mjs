// Loads the interface's real service client into Node, built against a given service base,
// so end-to-end runs exercise the same code the page runs.
import { build } from 'esbuild';
import { readFileSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const uiDir = join(dirname(fileURLToPath(import.meta.url)), '../..');
const { version } = JSON.parse(readFileSync(join(uiDir, '../config/bundle.json'), 'utf8'));

const CLIENT_EXPORTS = [
  "export { api, ApiClient, ApiException } from './service/api';",
  "export { CreditsStore } from './foundation/creditsStore';",
];

/** Each call loads a fresh copy of the modules; `exportLines` picks what the copy exports. */
export async function loadServiceClient(apiBase, exportLines = CLIENT_EXPORTS) {
  const result = await build({
    stdin: {
      contents: exportLines.join('\n'),
      resolveDir: uiDir,
      loader: 'ts',
    },
    bundle: true,
    format: 'esm',
    platform: 'node',
    write: false,
    logLevel: 'silent',
    define: {
      __SERVICE_API_BASE_URL__: JSON.stringify(apiBase),
      __OBJECT_STORE_DOMAIN__: JSON.stringify('localhost'),
      __SERVICE_WEB_DOMAIN__: JSON.stringify('localhost'),
      __APP_VERSION__: JSON.stringify(version),
      'process.env.NODE_ENV': JSON.stringify('production'),
    },
  });
  const dir = await mkdtemp(join(tmpdir(), 'service-client-'));
  const file = join(dir, 'client.mjs');
  await writeFile(file, result.outputFiles[0].text);
  try {
    return await import(pathToFileURL(file).href);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}
