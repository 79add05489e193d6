import { describe, expect, it } from 'vitest';
import { isLoopback, takeRefusedRequests } from './testSetup';

describe('the network guard of the tests', () => {
  it('refuses a request no test stubbed and reports it', async () => {
    await expect(fetch('https://api.lunvar.app/api/v1/documents/status', { method: 'POST' })).rejects.toThrow(
      'unstubbed network request in a test: fetch https://api.lunvar.app/api/v1/documents/status',
    );
    expect(() => new XMLHttpRequest().open('GET', 'https://lunvar.app/notes.json')).toThrow(/unstubbed/);
    expect(takeRefusedRequests()).toEqual([
      'fetch https://api.lunvar.app/api/v1/documents/status',
      'XMLHttpRequest GET https://lunvar.app/notes.json',
    ]);
  });

  it.each([
    ['http://127.0.0.1:47321/api/v1', true],
    ['https://localhost/x', true],
    ['https://bucket.localhost/u', true],
    ['http://[::1]:8080/', true],
    ['https://127.0.0.1.evil.test/', false],
    ['https://localhost.evil.test/', false],
    ['https://api.lunvar.app/api/v1', false],
  ])('%s is loopback: %s', (address, expected) => {
    expect(isLoopback(address)).toBe(expected);
  });
});
