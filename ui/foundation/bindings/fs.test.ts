import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../fakeBridge';
import { fromBase64, readFile, stat, toBase64, writeFile } from './fs';

let bridge: FakeBridge | undefined;
afterEach(() => bridge?.uninstall());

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
