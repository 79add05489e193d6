import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../fakeBridge';
import { check, type DownloadEvent } from './updater';

let bridge: FakeBridge | undefined;
afterEach(() => bridge?.uninstall());

describe('updater binding', () => {
  it('answers null when there is no newer release', async () => {
    bridge = installFakeBridge({ 'plugin:updater|check': null });
    expect(await check()).toBeNull();
  });

  it('reports download progress from host events while the download runs', async () => {
    bridge = installFakeBridge({
      'plugin:updater|check': { rid: 7, version: '0.7.0', currentVersion: '0.6.1', date: null, notes: 'Fixes' },
    });
    const update = (await check())!;
    expect([update.version, update.currentVersion, update.body]).toEqual(['0.7.0', '0.6.1', 'Fixes']);

    bridge.reply('plugin:updater|download', () => {
      bridge!.emit('weft://updater-progress', { chunkLength: 10, contentLength: 30 });
      bridge!.emit('weft://updater-progress', { chunkLength: 20, contentLength: 30 });
      bridge!.emit('weft://updater-finished', null);
      return null;
    });
    const events: DownloadEvent[] = [];
    await update.download((e) => events.push(e));
    expect(events).toEqual([
      { event: 'Started', data: { contentLength: 30 } },
      { event: 'Progress', data: { chunkLength: 10 } },
      { event: 'Progress', data: { chunkLength: 20 } },
      { event: 'Finished' },
    ]);
    expect(bridge.calls.at(-1)).toEqual({ cmd: 'plugin:updater|download', args: { rid: 7 } });
    expect(bridge.listenerCount('weft://updater-progress')).toBe(0);
  });

  it('stops listening when the download fails', async () => {
    bridge = installFakeBridge({
      'plugin:updater|check': { rid: 1, version: '0.7.0', currentVersion: '0.6.1' },
      'plugin:updater|download_and_install': () => {
        throw 'signature mismatch';
      },
    });
    const update = (await check())!;
    await expect(update.downloadAndInstall(() => {})).rejects.toBe('signature mismatch');
    expect(bridge.listenerCount('weft://updater-progress') + bridge.listenerCount('weft://updater-finished')).toBe(0);
  });
});
