#!/usr/bin/env node
// Starts the service double until interrupted. See README.md for the options.
import { writeFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { startServiceDouble } from './serviceDouble.mjs';

const { values } = parseArgs({
  options: {
    port: { type: 'string', default: '47321' },
    host: { type: 'string', default: '127.0.0.1' },
    https: { type: 'boolean', default: false },
    origin: { type: 'string', multiple: true },
    'upload-host': { type: 'string' },
    'cert-out': { type: 'string' },
    credits: { type: 'string' },
    token: { type: 'string' },
  },
});

const double = await startServiceDouble({
  port: Number(values.port),
  host: values.host,
  https: values.https,
  origins: values.origin,
  uploadHost: values['upload-host'],
  credits: values.credits === undefined ? undefined : { balance: Number(values.credits), low: false },
  token: values.token,
});
if (values['cert-out'] && double.ca) writeFileSync(values['cert-out'], double.ca);
console.log(`service double listening: ${double.apiBase}`);
const stop = () => double.close().then(() => process.exit(0));
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
