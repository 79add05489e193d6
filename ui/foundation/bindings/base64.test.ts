import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('toBase64OffThread', () => {
  it('encodes on the page when its worker cannot start, and goes on doing so', async () => {
    let started = 0;
    class Unstartable {
      onerror: ((event: { message: string; preventDefault(): void }) => void) | null = null;
      onmessage = null;
      onmessageerror = null;
      constructor() {
        started++;
        queueMicrotask(() => this.onerror?.({ message: '', preventDefault() {} }));
      }
      postMessage() {}
      terminate() {}
    }
    vi.stubGlobal('Worker', Unstartable);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.resetModules();
    const { toBase64OffThread, fromBase64, ENCODE_IN_WORKER_FROM } = await import('./base64');
    const bytes = new Uint8Array(ENCODE_IN_WORKER_FROM).map((_, i) => i % 251);
    expect(fromBase64(await toBase64OffThread(bytes))).toEqual(bytes);
    expect(fromBase64(await toBase64OffThread(bytes))).toEqual(bytes);
    expect(started).toBe(1);
  });
});
