/// <reference types="vitest/config" />
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { defineConfig, type Plugin, type Rollup } from 'vite';

// Build settings arrive from CMake as environment variables of the build step only;
// the running program reads none.
const setting = (name: string, fallback: string) => JSON.stringify(process.env[name] ?? fallback);
const webDomain = process.env.SERVICE_WEB_DOMAIN ?? 'lunvar.app';
// The version is written once, in the program's configuration.
const version: string = JSON.parse(readFileSync(join(__dirname, '../config/bundle.json'), 'utf8')).version;

// The toolkit's style hooks of our own modules compiled to class names at build time, as the
// toolkit's own modules ship, so the first render does not resolve their rules.
function stylesAheadOfTime(): Plugin {
  type Babel = { transformAsync(code: string, options: object): Promise<{ code?: string | null; map?: Rollup.SourceMapInput } | null> };
  const load = createRequire(join(__dirname, 'package.json'));
  // The toolkit's tokens and style helpers: all that styles take from its entry.
  const styleOnlyToolkit = () => [
    "module.exports = Object.assign({}, require('@griffel/core'), require('@fluentui/react-theme'));",
    null,
  ];
  const typescript = { presets: [['@babel/preset-typescript', { allowDeclareFields: true }]] };
  // Our modules are shaken down to their styles and run; libraries run as they are, except the
  // toolkit's entry, whose components styles never need (and whose ES helpers do not load here).
  const evaluationRules = () => [
    { action: (load('@linaria/shaker') as { default: unknown }).default },
    { test: /[/\\]node_modules[/\\]/, action: 'ignore' },
    { test: /[/\\]@fluentui[/\\]react-components[/\\]/, action: styleOnlyToolkit },
  ];
  return {
    name: 'styles-ahead-of-time',
    apply: 'build',
    enforce: 'pre',
    async transform(code, id) {
      if (!/\.tsx?$/.test(id) || id.includes('/node_modules/') || !/\bmake(Reset)?Styles\(/.test(code)) return null;
      const result = await (load('@babel/core') as Babel).transformAsync(code, {
        filename: id,
        babelrc: false,
        configFile: false,
        sourceMaps: true,
        parserOpts: { plugins: ['typescript', 'jsx'] },
        presets: [['@griffel/babel-preset', { babelOptions: typescript, evaluationRules: evaluationRules() }]],
      });
      return result?.code ? { code: result.code, map: result.map } : null;
    },
  };
}

export default defineConfig({
  root: __dirname,
  base: '/',
  esbuild: { jsx: 'automatic' },
  plugins: [stylesAheadOfTime()],
  define: {
    __OBJECT_STORE_DOMAIN__: setting('OBJECT_STORE_DOMAIN', 'amazonaws.com'),
    __SERVICE_API_BASE_URL__: setting('SERVICE_API_BASE_URL', 'https://api.lunvar.app/api/v1'),
    __SERVICE_WEB_DOMAIN__: JSON.stringify(webDomain),
    // The web site's address; a development build points it at the local double.
    __SERVICE_WEB_SITE__: JSON.stringify(process.env.SERVICE_WEB_SITE || `https://${webDomain}`),
    __APP_VERSION__: JSON.stringify(version),
    // The account dialog's maker line.
    __MAKER_NAME__: setting('MAKER_NAME', 'Korvenhall'),
    __MAKER_CONTACT__: setting('MAKER_CONTACT', ''),
  },
  // Workers are modules, so they may share chunks and load parts lazily as the page does.
  worker: { format: 'es' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    chunkSizeWarningLimit: 8000,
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
