import { afterEach, describe, expect, it } from 'vitest';
import { errorText, invoke, listen } from './bridge';
import { installFakeBridge } from './fakeBridge';

afterEach(() => delete window.__WEFT__);

describe('bridge client', () => {
  it('refuses calls and subscriptions outside the host', async () => {
    await expect(invoke('file_size', { path: '/a' })).rejects.toBe('Not available in this environment');
    await expect(listen('weft://drag-drop', () => {})).rejects.toBe('Not available in this environment');
  });

  it('ends a subscription once, however often it is stopped', async () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    const stop = await listen('weft://updater-finished', (e) => seen.push(e));
    bridge.emit('weft://updater-finished', null);
    stop();
    stop();
    bridge.emit('weft://updater-finished', null);
    expect(seen).toEqual([{ event: 'weft://updater-finished', payload: null }]);
    expect(bridge.listenerCount('weft://updater-finished')).toBe(0);
  });

  it.each([
    ['Failed to stat /a: No such file or directory (os error 2)', 'Failed to stat /a: No such file or directory (os error 2)'],
    [new Error('Failed to fetch dynamically imported module'), 'Failed to fetch dynamically imported module'],
    [42, '42'],
  ])('errorText(%j)', (err, text) => {
    expect(errorText(err)).toBe(text);
  });
});
