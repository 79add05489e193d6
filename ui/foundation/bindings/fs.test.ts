import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../fakeBridge';
import { ENCODE_IN_WORKER_FROM } from './base64';
import { fromBase64, readFile, stat, toBase64, writeFile } from './fs';

let bridge: FakeBridge | undefined;
afterEach(() => {
  bridge?.uninstall();
  vi.unstubAllGlobals();
});

describe('fs binding', () => {
  it('sends and receives file contents as base64', async () => {
    let stored = '';
    bridge = installFakeBridge({
      'plugin:fs|write_file': (args) => {
        stored = args.data as string;
        return null;
      },
      'plugin:fs|read_file': () => stored,
    });
    // Larger than one conversion chunk and holding every byte value.
    const bytes = new Uint8Array(100_003).map((_, i) => (i * 7) % 256);
    await writeFile('/out/a.pdf', bytes);
    expect(bridge.calls[0].args.path).toBe('/out/a.pdf');
    expect(await readFile('/out/a.pdf')).toEqual(bytes);
  });

  it('encodes a large file in a worker and a small one at once', async () => {
    // A stand-in worker that encodes as the real one does, and counts what it was given.
    const given: number[] = [];
    class EncodingWorker {
      onmessage: ((event: { data: unknown }) => void) | null = null;
      onerror = null;
      onmessageerror = null;
      postMessage({ id, bytes }: { id: number; bytes: Uint8Array }) {
        given.push(bytes.length);
        queueMicrotask(() => this.onmessage?.({ data: { id, text: toBase64(bytes) } }));
      }
      terminate() {}
    }
    vi.stubGlobal('Worker', EncodingWorker);
    const sent: string[] = [];
    bridge = installFakeBridge({
      'plugin:fs|write_file': (args) => {
        sent.push(args.data as string);
        return null;
      },
    });
    const large = new Uint8Array(ENCODE_IN_WORKER_FROM).map((_, i) => i % 251);
    const small = new Uint8Array([1, 2, 3]);
    await writeFile('/out/large.pdf', large);
    await writeFile('/out/small.pdf', small);
    expect(given).toEqual([large.length]);
    expect(sent).toEqual([toBase64(large), 'AQID']);
  });

  it('hands the bridge the bytes themselves where the engine encodes base64', async () => {
    // As WebKit does: the bridge then makes the text in one native pass. (A proxy passes for
    // the engine's own function.) The module looks once, when it is loaded.
    const proto = Uint8Array.prototype as Uint8Array & { toBase64?: () => string };
    proto.toBase64 = new Proxy(function (this: Uint8Array) {
      return toBase64(new Uint8Array(this));
    }, {});
    class NoWorker {
      constructor() {
        throw new Error('no worker is needed');
      }
    }
    vi.stubGlobal('Worker', NoWorker);
    try {
      vi.resetModules();
      const fresh = await import('./fs');
      bridge = installFakeBridge({ 'plugin:fs|write_file': null });
      const large = new Uint8Array(ENCODE_IN_WORKER_FROM + 1).map((_, i) => i % 256);
      await fresh.writeFile('/out/large.pdf', large);
      expect(bridge.calls[0].args).toEqual({ path: '/out/large.pdf', data: large });
      expect(bridge.calls[0].args.data).toBe(large);
    } finally {
      delete proto.toBase64;
    }
  });

  it.each([
    [[], ''],
    [[0], 'AA=='],
    [[255, 254], '//4='],
    [[37, 80, 68, 70], 'JVBERg=='],
  ])('encodes %j as %j', (bytes, text) => {
    expect(toBase64(new Uint8Array(bytes))).toBe(text);
    expect(fromBase64(text)).toEqual(new Uint8Array(bytes));
  });

  it('passes scope refusals through', async () => {
    bridge = installFakeBridge({
      'plugin:fs|stat': () => {
        throw 'forbidden path: /home/u/.ssh/id';
      },
    });
    await expect(stat('/home/u/.ssh/id')).rejects.toBe('forbidden path: /home/u/.ssh/id');
  });
});
