#!/usr/bin/env node
// Starts the service double until interrupted. See README.md for the options.
import { writeFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { keptCertificate } from './certificate.mjs';

const { values } = parseArgs({
  options: {
    port: { type: 'string', default: '47321' },
    host: { type: 'string', default: '127.0.0.1' },
    http: { type: 'boolean', default: false },
    https: { type: 'boolean', default: true }, // the default; still accepted
    origin: { type: 'string', multiple: true },
    'upload-host': { type: 'string' },
    'web-host': { type: 'string' },
    'cert-out': { type: 'string' },
    certificate: { type: 'boolean', default: false },
    credits: { type: 'string' },
    token: { type: 'string' },
    'any-token': { type: 'boolean', default: false },
    'step-ms': { type: 'string' },
    'ocr-dpi': { type: 'string' },
    'until-stdin-closes': { type: 'boolean', default: false },
    state: { type: 'string' },
  },
});

if (values.certificate) {
  // Only make sure the kept certificate exists, and say where it is (for a build to trust).
  console.log(keptCertificate().file);
  process.exit(0);
}

const number = (name) => {
  if (values[name] === undefined) return undefined;
  const n = Number(values[name]);
  if (!Number.isFinite(n) || n < 0) {
    console.error(`--${name} needs a number from 0, not ${values[name]}`);
    process.exit(2);
  }
  return n;
};

// Loaded only now: the text-layer reader needs the interface's packages.
const { startServiceDouble } = await import('./serviceDouble.mjs');
const double = await startServiceDouble({
  stateDir: values.state,
  port: number('port'),
  host: values.host,
  https: !values.http,
  origins: values.origin,
  uploadHost: values['upload-host'],
  webHost: values['web-host'],
  credits: values.credits === undefined ? undefined : { balance: number('credits') },
  token: values['any-token'] ? null : values.token,
  stepMs: number('step-ms'),
  ocrDpi: number('ocr-dpi'),
}).catch((e) => {
  console.error(`The service double did not start: ${e.message}`);
  process.exit(1);
});
if (values['cert-out'] && double.ca) writeFileSync(values['cert-out'], double.ca);
// One line for people and for the test harnesses that read it.
console.log(`service double listening: ${double.apiBase} certificate ${double.caFile ?? '-'} web site ${double.webOrigin}`);
const stop = () => double.close().then(() => process.exit(0));
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
if (values['until-stdin-closes']) {
  process.stdin.on('end', stop);
  process.stdin.resume();
}
