// A release host on loopback HTTPS with the service double's kept certificate (which test
// builds trust). Usage: node release_host.mjs FOLDER PORT
// Serves FOLDER's files at /files/<name> and prints "GET <path>" for every request. An
// archive (*.tar.gz) is answered only once FOLDER/release exists, so a test can look at
// the program while its download is still pending.
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { basename, join } from 'node:path';
import { keptCertificate } from '../service-double/certificate.mjs';

const [folder, port] = process.argv.slice(2);
const { cert, key } = keptCertificate();

function whenReleased(done) {
  if (existsSync(join(folder, 'release'))) done();
  else setTimeout(() => whenReleased(done), 50);
}

const server = createServer({ cert, key }, (req, res) => {
  const path = new URL(req.url, 'https://localhost').pathname;
  process.stdout.write(`${req.method} ${path}\n`);
  const match = /^\/files\/([^/]+)$/.exec(path);
  const file = match ? join(folder, basename(match[1])) : null;
  if (!file || !existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  const send = () => {
    const body = readFileSync(file);
    res.writeHead(200, { 'content-length': String(body.length) });
    res.end(body);
  };
  if (file.endsWith('.tar.gz')) whenReleased(send);
  else send();
});

server.on('error', (err) => {
  process.stderr.write(`release host: ${err.message}\n`);
  process.exit(1);
});
server.listen(Number(port), '127.0.0.1', () => process.stdout.write(`listening ${server.address().port}\n`));
