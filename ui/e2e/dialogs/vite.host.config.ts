// Builds the dialogs' test page for the test program's window. Output: $DIALOGS_PAGES_OUT;
// scripts/copyPublic.mjs adds the renderer's data there.
import { resolve } from 'node:path';
import { defineConfig, mergeConfig } from 'vite';
import base from '../../vite.config';

export default mergeConfig(
  base,
  defineConfig({
    root: __dirname,
    publicDir: false,
    build: {
      outDir: process.env.DIALOGS_PAGES_OUT ?? resolve(__dirname, '../../../build-test/dialogs-pages'),
      emptyOutDir: true,
      rollupOptions: { input: { index: resolve(__dirname, 'index.html') } },
    },
  }),
);
