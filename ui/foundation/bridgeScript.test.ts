// The page side of the host's bridge, as the host injects it, in a page without the engine's
// base64 encoder: what it hands its channel for a call carrying bytes.
import { readFileSync } from 'node:fs';
import { URL as FileUrl } from 'node:url';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';

type Injected = { invoke(cmd: string, args?: unknown): Promise<unknown> };
let bridge: Injected;
let heard: Array<{ type: string; detail: string }> = [];

beforeAll(() => {
  const source = readFileSync(new FileUrl('../../shell/gtk/bridge.js', import.meta.url), 'utf8');
  new Function(source)();
  bridge = (window as unknown as { __WEFT__: Injected }).__WEFT__;
  for (const type of ['weft-bytes', 'weft-call', 'weft-part'])
    document.addEventListener(type, (e) => heard.push({ type, detail: (e as CustomEvent).detail }));
});

afterEach(() => {
  heard = [];
});

describe('the injected bridge', () => {
  it('sends each Uint8Array argument as base64 beside the call, which names it', () => {
    const big = new Uint8Array(100_003).map((_, i) => (i * 7) % 256);
    void bridge.invoke('plugin:fs|write_file', { path: '/a', data: new Uint8Array([0, 255, 1]), more: big, n: 1 });
    expect(heard.map((h) => h.type)).toEqual(['weft-bytes', 'weft-bytes', 'weft-call']);
    expect(heard[0].detail).toBe('AP8B');
    expect(heard[1].detail).toBe(Buffer.from(big).toString('base64'));
    expect(JSON.parse(heard[2].detail)).toEqual({
      id: expect.any(Number), cmd: 'plugin:fs|write_file', args: { path: '/a', n: 1 }, bytes: ['data', 'more'] });
  });

  it('sends a large Uint8Array ahead in parts, each once the host took the one before, then the call', async () => {
    const large = new Uint8Array(3 * 786_432 + 5).map((_, i) => (i * 13 + (i >> 9)) % 256);
    const answer = (kind: string, id: string, reply: string) =>
      document.dispatchEvent(new CustomEvent(kind, { detail: `${id} ${reply}` }));
    const sent = bridge.invoke('plugin:fs|write_file', { path: '/a', small: new Uint8Array([1]), data: large });
    const texts: string[] = [];
    for (let index = 0; index < 4; index++) {
      // One part at a time: its base64, then its header, and nothing more until it is answered.
      expect(heard.map((h) => h.type)).toEqual(['weft-bytes', 'weft-part']);
      const header = JSON.parse(heard[1].detail);
      expect(header).toEqual({ part: expect.any(Number), arg: 1, index, size: large.length });
      texts.push(heard[0].detail);
      heard = [];
      answer('weft-part-reply', String(header.part), '{"ok":null}');
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    expect(texts.join('')).toBe(Buffer.from(large).toString('base64'));
    expect(texts[0]).toHaveLength(1024 * 1024);
    // The call last, the parted argument's element its size.
    expect(heard.map((h) => [h.type, h.type === 'weft-call' ? JSON.parse(h.detail).bytes : h.detail])).toEqual([
      ['weft-bytes', 'AQ=='], ['weft-bytes', large.length], ['weft-call', ['small', 'data']]]);
    answer('weft-reply', String(JSON.parse(heard[2].detail).id), '{"ok":null}');
    await expect(sent).resolves.toBeNull();
  });

  it('rejects a call whose part the host refused, and sends no more of it', async () => {
    const sent = bridge.invoke('plugin:fs|write_file', { path: '/a', data: new Uint8Array(3_000_000) });
    expect(heard.map((h) => h.type)).toEqual(['weft-bytes', 'weft-part']);
    const id = JSON.parse(heard[1].detail).part;
    heard = [];
    document.dispatchEvent(new CustomEvent('weft-part-reply', { detail: `${id} {"err":"too many bytes held"}` }));
    await expect(sent).rejects.toBe('too many bytes held');
    expect(heard).toEqual([]);
  });

  it('leaves other calls as they were, and a Uint8Array inside an argument is JSON', () => {
    void bridge.invoke('plugin:test|echo', { v: { inner: new Uint8Array([7]) } });
    expect(heard).toHaveLength(1);
    expect(JSON.parse(heard[0].detail)).toEqual({ id: expect.any(Number), cmd: 'plugin:test|echo', args: { v: { inner: { 0: 7 } } } });
  });

  it('refuses arguments without a JSON form though they carry bytes, and sends nothing', async () => {
    await expect(bridge.invoke('x', { data: new Uint8Array([1]), toJSON: () => undefined })).rejects.toBe(
      'the arguments of a call must be JSON');
    expect(heard).toEqual([]);
  });
});
