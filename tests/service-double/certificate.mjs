// The double's HTTPS certificate: self-signed, made once with the openssl tool and kept in
// an ignored folder beside this file, so that a build can be told to trust it and keep
// trusting it across runs. A certificate that does not cover the names asked for is
// replaced.
import { execFileSync } from 'node:child_process';
import { X509Certificate, createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

/** Where the kept certificate lives: certificate.pem (what clients trust) and key.pem. */
export const CERTIFICATE_DIR = join(here, '.certificate');
export const CERTIFICATE_FILE = join(CERTIFICATE_DIR, 'certificate.pem');

/** The names every kept certificate covers: loopback and the default upload host. */
export const DEFAULT_NAMES = ['localhost', '127.0.0.1', '::1', 'uploads.localhost'];

const isIp = (name) => /^[\d.]+$/.test(name) || name.includes(':');

function make(names, dir) {
  const san = names.map((n) => (isIp(n) ? `IP:${n}` : `DNS:${n}`)).join(',');
  execFileSync(
    'openssl',
    [
      'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', join(dir, 'key.pem'), '-out', join(dir, 'cert.pem'), '-days', '3650',
      '-subj', '/CN=service-double', '-addext', `subjectAltName=${san}`,
    ],
    { stdio: 'pipe' },
  );
  return { key: readFileSync(join(dir, 'key.pem'), 'utf8'), cert: readFileSync(join(dir, 'cert.pem'), 'utf8') };
}

/** A throwaway certificate for the given names, forgotten when the process ends. */
export function makeCertificate(names) {
  const dir = mkdtempSync(join(tmpdir(), 'service-double-'));
  try {
    return make(names, dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function readKept() {
  try {
    const kept = JSON.parse(readFileSync(join(CERTIFICATE_DIR, 'kept.json'), 'utf8'));
    if (typeof kept.key === 'string' && typeof kept.cert === 'string' && Array.isArray(kept.names)) return kept;
  } catch {
    // missing or half-written: made again below
  }
  return null;
}

/**
 * The kept certificate ({ key, cert, file }), made first when there is none or when it lacks
 * one of `names`. Key and certificate are written together in one file renamed into place,
 * so that a double starting at the same moment never pairs one run's key with another's
 * certificate.
 */
export function keptCertificate(names = DEFAULT_NAMES) {
  let kept = readKept();
  if (!kept || !names.every((n) => kept.names.includes(n))) {
    const all = [...new Set([...DEFAULT_NAMES, ...(kept?.names ?? []), ...names])];
    mkdirSync(CERTIFICATE_DIR, { recursive: true });
    const fresh = makeCertificate(all);
    kept = { names: all, ...fresh };
    const temporary = join(CERTIFICATE_DIR, `kept.json.${process.pid}`);
    writeFileSync(temporary, JSON.stringify(kept), { mode: 0o600 });
    renameSync(temporary, join(CERTIFICATE_DIR, 'kept.json'));
    // Another double may have renamed its own in just after: serve whichever won.
    kept = readKept() ?? kept;
  }
  if (!existsSync(CERTIFICATE_FILE) || readFileSync(CERTIFICATE_FILE, 'utf8') !== kept.cert) {
    const temporary = `${CERTIFICATE_FILE}.${process.pid}`;
    writeFileSync(temporary, kept.cert);
    renameSync(temporary, CERTIFICATE_FILE);
  }
  return { key: kept.key, cert: kept.cert, file: CERTIFICATE_FILE };
}

/** The base64 SHA-256 of the certificate's public key, as Chromium's --ignore-certificate-errors-spki-list takes it. */
export function spkiHash(pem) {
  const der = new X509Certificate(pem).publicKey.export({ type: 'spki', format: 'der' });
  return createHash('sha256').update(der).digest('base64');
}
