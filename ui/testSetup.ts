// Every interface test runs with this guard: a request that a test did not stub fails that
// test, instead of reaching whatever address the code under test had in mind. Loopback stays
// open for tests that start a local server.
import { afterAll, afterEach } from 'vitest';

const refused: string[] = [];

export function isLoopback(address: string | URL): boolean {
  try {
    const { hostname } = new URL(String(address), 'http://localhost/');
    return hostname === 'localhost' || hostname.endsWith('.localhost') || hostname === '[::1]' || /^127(\.\d{1,3}){3}$/.test(hostname);
  } catch {
    return false;
  }
}

function refuse(kind: string, address: string | URL): Error {
  const text = `${kind} ${String(address)}`;
  refused.push(text);
  return new Error(`unstubbed network request in a test: ${text}`);
}

function requestAddress(input: RequestInfo | URL): string {
  return typeof input === 'string' || input instanceof URL ? String(input) : input.url;
}

const scopes = [globalThis, typeof window === 'undefined' ? undefined : window].filter(
  (scope, i, all): scope is typeof globalThis => scope !== undefined && all.indexOf(scope) === i,
);

for (const scope of scopes) {
  const realFetch = scope.fetch?.bind(scope);
  scope.fetch = function guardedFetch(input: RequestInfo | URL, init?: RequestInit) {
    const address = requestAddress(input);
    if (realFetch && isLoopback(address)) return realFetch(input, init);
    return Promise.reject(refuse('fetch', address));
  } as typeof fetch;

  const xhr = scope.XMLHttpRequest?.prototype;
  if (xhr) {
    const open = xhr.open as (this: XMLHttpRequest, ...args: unknown[]) => void;
    xhr.open = function guardedOpen(this: XMLHttpRequest, method: string, url: string | URL, ...rest: unknown[]) {
      if (!isLoopback(url)) throw refuse(`XMLHttpRequest ${method}`, url);
      return open.call(this, method, url, ...rest);
    } as typeof xhr.open;
  }

  if (scope.navigator && 'sendBeacon' in scope.navigator) {
    const beacon = scope.navigator.sendBeacon.bind(scope.navigator);
    scope.navigator.sendBeacon = (url, data) => {
      if (!isLoopback(url)) throw refuse('sendBeacon', url);
      return beacon(url, data);
    };
  }

  for (const name of ['WebSocket', 'EventSource'] as const) {
    const Real = scope[name] as (new (url: string | URL, ...rest: unknown[]) => object) | undefined;
    if (!Real) continue;
    (scope as Record<string, unknown>)[name] = class extends Real {
      constructor(url: string | URL, ...rest: unknown[]) {
        if (!isLoopback(url)) throw refuse(name, url);
        super(url, ...rest);
      }
    };
  }
}

/** The refused requests so far, forgotten once taken; for the guard's own test. */
export function takeRefusedRequests(): string[] {
  return refused.splice(0);
}

function failOnRefused(): void {
  if (refused.length === 0) return;
  const list = refused.splice(0).join('\n  ');
  throw new Error(`a test made network requests it did not stub:\n  ${list}`);
}

afterEach(failOnRefused);
// Requests a file's last test left behind on a timer.
afterAll(failOnRefused);
