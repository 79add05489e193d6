// A stand-in object store on loopback HTTPS. Usage: node upload_server.mjs CERT KEY
// Prints "PORT <n>" once listening. The answer to a PUT is chosen by its path:
//   /status/<code>  that status; 403 comes with an XML error document of 600 characters,
//                   413 with a megabyte of two-byte characters
//   /broken         a 500 whose body breaks off after a few bytes
//   /sink           200, the body only counted (for throughput runs)
//   /hang           nothing read and nothing answered: a store that stopped
//   anything else   200
// Bodies are hashed and, when small, kept in hex. GET /__requests lists what arrived.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';

const [cert, key] = process.argv.slice(2);
const requests = [];

function xmlError(length) {
  const head = '<?xml version="1.0" encoding="UTF-8"?><Error><Code>AccessDenied</Code><Message>';
  const tail = '</Message></Error>';
  return head + 'x'.repeat(length - head.length - tail.length) + tail;
}

const server = createServer({ cert: readFileSync(cert), key: readFileSync(key) }, (req, res) => {
  if (req.method === 'GET' && req.url === '/__requests') {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(requests));
    return;
  }
  if (req.url.startsWith('/hang')) {
    req.pause();
    return;
  }
  if (req.url.startsWith('/sink')) {
    let received = 0;
    req.on('data', (chunk) => { received += chunk.length; });
    req.on('end', () => {
      res.writeHead(200, { 'x-received': String(received) });
      res.end();
    });
    return;
  }
  const hash = createHash('sha256');
  const small = [];
  let length = 0;
  req.on('data', (chunk) => {
    length += chunk.length;
    hash.update(chunk);
    if (length <= 1 << 20) small.push(chunk);
  });
  req.on('end', () => {
    requests.push({
      method: req.method,
      url: req.url,
      host: req.headers.host,
      contentType: req.headers['content-type'] ?? null,
      contentLength: req.headers['content-length'] ?? null,
      transferEncoding: req.headers['transfer-encoding'] ?? null,
      received: length,
      sha256: hash.digest('hex'),
      hex: length <= 1 << 20 ? Buffer.concat(small).toString('hex') : null,
    });
    const match = /^\/status\/(\d{3})/.exec(req.url);
    const status = match ? Number(match[1]) : 200;
    if (req.url.startsWith('/broken')) {
      res.writeHead(500, { 'content-length': '1000' });
      res.write('<Error>');
      setTimeout(() => res.destroy(), 50);
    } else if (status === 413) {
      res.writeHead(413, { 'content-type': 'text/plain; charset=utf-8' });
      res.end('\u00e9'.repeat(500000));
    } else if (status === 403) {
      res.writeHead(403, { 'content-type': 'application/xml' });
      res.end(xmlError(600));
    } else {
      res.writeHead(status);
      res.end();
    }
  });
});

// Ends with the process that started it.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`PORT ${server.address().port}\n`);
});
