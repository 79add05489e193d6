// A throwaway self-signed certificate for serving HTTPS on loopback, made with the openssl
// tool each time the double starts. Nothing is kept once the process ends.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const isIp = (name) => /^[\d.]+$/.test(name) || name.includes(':');

/** names: host names and addresses the certificate must cover. */
export function makeCertificate(names) {
  const dir = mkdtempSync(join(tmpdir(), 'service-double-'));
  try {
    const san = names.map((n) => (isIp(n) ? `IP:${n}` : `DNS:${n}`)).join(',');
    execFileSync(
      'openssl',
      [
        'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
        '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem'), '-days', '2',
        '-subj', '/CN=service-double', '-addext', `subjectAltName=${san}`,
      ],
      { stdio: 'pipe' },
    );
    return { key: readFileSync(join(dir, 'key.pem'), 'utf8'), cert: readFileSync(join(dir, 'cert.pem'), 'utf8') };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
