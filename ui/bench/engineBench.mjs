// Shared by the benchmarks that run a page in the engines users have: a Vite server over the
// interface whose page posts its figures to /__bench_result, and WebKitGTK's MiniBrowser
// under a virtual display.
import { spawn } from 'node:child_process';
import { createServer } from 'vite';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export async function startBenchServer(optimizeDeps) {
  let deliver;
  const server = await createServer({
    configFile: new URL('../vite.config.ts', import.meta.url).pathname,
    server: { port: 0, host: '127.0.0.1' },
    optimizeDeps,
    logLevel: 'error',
    plugins: [
      {
        name: 'bench-result',
        configureServer(s) {
          s.middlewares.use('/__bench_result', (req, res) => {
            let text = '';
            req.on('data', (chunk) => (text += chunk));
            req.on('end', () => {
              res.end('ok');
              deliver?.(JSON.parse(text));
            });
          });
        },
      },
    ],
  });
  await server.listen();
  return {
    url: (path) => `http://127.0.0.1:${server.httpServer.address().port}${path}`,
    /** The next figures a page posts, or a failure after `ms`. */
    nextResult: (ms) =>
      new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no result from the page')), ms);
        deliver = (result) => {
          clearTimeout(timer);
          resolve(result);
        };
      }),
    close: () => server.close(),
  };
}

/** Opens the address in WebKitGTK; returns the function that closes it again. */
export function openInWebKit(url, xvfbArgs = []) {
  const webkit = spawn('xvfb-run', ['-a', ...xvfbArgs, MINIBROWSER, url], { stdio: 'ignore', detached: true });
  return () => process.kill(-webkit.pid, 'SIGTERM');
}
