/// <reference types="vitest/config" />
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { defineConfig } from 'vite';
import { firstScreenPlugin } from './scripts/firstScreenPlugin';

// Build settings arrive from CMake as environment variables of the build step only;
// the running program reads none.
const setting = (name: string, fallback: string) => JSON.stringify(process.env[name] ?? fallback);
const webDomain = process.env.SERVICE_WEB_DOMAIN ?? 'lunvar.app';
// The version is written once, in the program's configuration.
const version: string = JSON.parse(readFileSync(join(__dirname, '../config/bundle.json'), 'utf8')).version;

const define = {
  __OBJECT_STORE_DOMAIN__: setting('OBJECT_STORE_DOMAIN', 'amazonaws.com'),
  __SERVICE_API_BASE_URL__: setting('SERVICE_API_BASE_URL', 'https://api.lunvar.app/api/v1'),
  __SERVICE_WEB_DOMAIN__: JSON.stringify(webDomain),
  // The web site's address; a development build points it at the local double.
  __SERVICE_WEB_SITE__: JSON.stringify(process.env.SERVICE_WEB_SITE || `https://${webDomain}`),
  __APP_VERSION__: JSON.stringify(version),
  // The account dialog's maker line.
  __MAKER_NAME__: setting('MAKER_NAME', 'Korvenhall'),
  __MAKER_CONTACT__: setting('MAKER_CONTACT', ''),
};

export default defineConfig({
  root: __dirname,
  base: '/',
  esbuild: { jsx: 'automatic' },
  define,
  plugins: [firstScreenPlugin(__dirname, define)],
  // Workers are modules, so they may share chunks and load parts lazily as the page does.
  worker: { format: 'es' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    chunkSizeWarningLimit: 8000,
    rollupOptions: {
      // The toolkit's modules open with "use client", meant for server rendering; the bundler
      // drops it, rightly, and says so once per module: hundreds of lines that bury the
      // warnings that matter. Only that one is left out.
      onwarn(warning, warn) {
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE' && warning.message.includes('"use client"')) return;
        warn(warning);
      },
    },
  },
  test: {
    environment: 'happy-dom',
    // The test document would fetch a frame's page itself, past the fetch guard of testSetup.
    environmentOptions: { happyDOM: { settings: { disableIframePageLoading: true } } },
    include: ['**/*.test.ts', '**/*.test.tsx'],
    setupFiles: ['./testSetup.ts'],
    // Tests wait for conditions, never for the clock; these limits only catch a hang, and are
    // wide so that a loaded machine does not trip them.
    testTimeout: 30_000,
    hookTimeout: 30_000,
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
  },
});
