import { describe, expect, it } from 'vitest';
import { isServiceWebAddress } from './webSite';

const release = { domain: 'lunvar.app', site: 'https://lunvar.app' };
const development = { domain: 'localhost', site: 'https://localhost:47321' };

describe('isServiceWebAddress', () => {
  it.each([
    ['https://lunvar.app', true],
    ['https://lunvar.app/whats-new/0.6.1', true],
    ['https://www.lunvar.app/releases/0.6.1?embed=1', true],
    ['https://a-1.lunvar.app/', true],
    ['http://lunvar.app/releases', false],
    ['https://a.b.lunvar.app/', false],
    ['https://WWW.lunvar.app/', false],
    ['https://lunvar.app.evil.test/', false],
    ['https://lunvarxapp/', false],
    ['https://lunvar.app?x=1', false],
    ['https://lunvar.app@evil.test/', false],
    ['/etc/passwd', false],
    ['file:///etc/passwd', false],
    ['data:text/html,<script>1</script>', false],
    ['https://evil.test/lunvar.app', false],
    ['https://localhost:47321/releases', false],
  ])('%s on the release site: %s', (address, allowed) => {
    expect(isServiceWebAddress(address, release)).toBe(allowed);
  });

  it.each([
    ['https://localhost:47321/releases/0.6.1', true],
    ['https://localhost:47321', true],
    ['https://localhost/releases', true],
    ['https://localhost:47322/releases', false],
    ['http://localhost:47321/releases', false],
    ['https://localhost:47321@evil.test/', false],
    ['https://localhost:473210/', false],
  ])('%s on the development site: %s', (address, allowed) => {
    expect(isServiceWebAddress(address, development)).toBe(allowed);
  });
});
