// A fetch for Node test processes that trusts the double's certificate and finds `*.localhost`
// hosts on loopback, as the program's own HTTP client does. Node's built-in fetch can do
// neither without settings made before the process starts.
import http from 'node:http';
import https from 'node:https';

const toLoopback = (hostname, options, callback) => {
  const name = hostname.toLowerCase();
  if (name === 'localhost' || name.endsWith('.localhost')) {
    const address = options.family === 6 ? '::1' : '127.0.0.1';
    if (options.all) return callback(null, [{ address, family: options.family === 6 ? 6 : 4 }]);
    return callback(null, address, options.family === 6 ? 6 : 4);
  }
  return callback(new Error(`not a loopback host: ${hostname}`));
};

function bodyBytes(body) {
  if (body === undefined || body === null) return null;
  if (typeof body === 'string') return Buffer.from(body);
  if (body instanceof ArrayBuffer) return Buffer.from(body);
  if (ArrayBuffer.isView(body)) return Buffer.from(body.buffer, body.byteOffset, body.byteLength);
  throw new TypeError('trustingFetch sends strings and byte arrays only');
}

/** fetch(url, { method, headers, body, signal }) over loopback, trusting `ca` (PEM). */
export function trustingFetch(ca) {
  return (input, init = {}) =>
    new Promise((resolve, reject) => {
      const url = new URL(typeof input === 'string' ? input : input.url ?? String(input));
      const headers = Object.fromEntries(new Headers(init.headers ?? {}).entries());
      const body = bodyBytes(init.body);
      if (body) headers['content-length'] = String(body.length);
      const transport = url.protocol === 'https:' ? https : http;
      const req = transport.request(url, { method: init.method ?? 'GET', headers, ca, lookup: toLoopback }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('error', reject);
        res.on('end', () => {
          const empty = [204, 304].includes(res.statusCode) || init.method === 'HEAD';
          const out = new Headers();
          for (const [name, value] of Object.entries(res.headers)) {
            for (const v of Array.isArray(value) ? value : [value]) out.append(name, v);
          }
          resolve(new Response(empty ? null : Buffer.concat(chunks), { status: res.statusCode, statusText: res.statusMessage, headers: out }));
        });
      });
      req.on('error', reject);
      const signal = init.signal;
      if (signal) {
        const abort = () => {
          reject(signal.reason);
          req.destroy();
        };
        if (signal.aborted) return abort();
        signal.addEventListener('abort', abort, { once: true });
        req.on('close', () => signal.removeEventListener('abort', abort));
      }
      req.end(body ?? undefined);
    });
}
