// A stand-in release host on loopback HTTPS. Usage: node updater_release_host.mjs CERT KEY
// Serves the files of the certificate's folder; prints "PORT <n>" once listening.
//   /files/<name>      the file (404 when missing)
//   /status/<code>     that status, empty body
//   /truncated/<name>  announces the file's full length, sends half of it and hangs up
//   /stall/<name>      announces the file's full length, sends a little and then nothing
//   /silent/<name>     announces the file's full length and sends nothing
//   /drip/<name>       no length: the file two bytes a second, for as long as it lasts
//   /to-http/<name>    302 to the same file over plain http
//   /to-https/<name>   302 to /files/<name>
// GET /__requests lists the paths asked for so far.
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { basename, dirname, join } from 'node:path';

const [cert, key] = process.argv.slice(2);
const root = dirname(cert);
const requests = [];

const server = createServer({ cert: readFileSync(cert), key: readFileSync(key) }, (req, res) => {
  const url = new URL(req.url, 'https://localhost');
  if (url.pathname === '/__requests') {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(requests));
    return;
  }
  requests.push(url.pathname);
  const [, route, rest = ''] = /^\/([^/]+)\/?(.*)$/.exec(url.pathname) ?? [];
  const file = join(root, basename(rest));
  const port = server.address().port;
  switch (route) {
    case 'status':
      res.writeHead(Number(rest) || 500);
      res.end();
      return;
    case 'to-http':
      res.writeHead(302, { location: `http://localhost:${port}/files/${rest}` });
      res.end();
      return;
    case 'to-https':
      res.writeHead(302, { location: `/files/${rest}` });
      res.end();
      return;
    case 'drip': {
      if (!rest || !existsSync(file)) {
        res.writeHead(404);
        res.end();
        return;
      }
      const body = readFileSync(file);
      res.writeHead(200, { 'content-type': 'application/octet-stream' });
      let sent = 0;
      const timer = setInterval(() => {
        if (sent >= body.length) {
          clearInterval(timer);
          res.end();
          return;
        }
        res.write(body.subarray(sent, sent + 2));
        sent += 2;
      }, 1000);
      res.on('close', () => clearInterval(timer));
      return;
    }
    case 'files':
    case 'stall':
    case 'silent':
    case 'truncated': {
      if (!rest || !existsSync(file)) {
        res.writeHead(404);
        res.end();
        return;
      }
      const body = readFileSync(file);
      res.writeHead(200, { 'content-length': String(body.length) });
      if (route === 'files') {
        res.end(body);
      } else if (route === 'stall') {
        res.write(body.subarray(0, 1000));
      } else if (route === 'silent') {
        res.flushHeaders();
      } else {
        res.write(body.subarray(0, body.length >> 1), () => res.destroy());
      }
      return;
    }
    default:
      res.writeHead(404);
      res.end();
  }
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`PORT ${server.address().port}\n`);
});
