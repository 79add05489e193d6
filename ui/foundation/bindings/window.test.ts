import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../fakeBridge';
import { getCurrentWindow, type DragDropEvent } from './window';

let bridge: FakeBridge | undefined;
afterEach(() => bridge?.uninstall());

describe('window binding', () => {
  it('addresses the main window', async () => {
    bridge = installFakeBridge({ 'plugin:window|start_resize_dragging': null, 'plugin:window|is_maximized': true });
    const win = getCurrentWindow();
    await win.startResizeDragging('SouthEast');
    expect(await win.isMaximized()).toBe(true);
    expect(bridge.calls).toEqual([
      { cmd: 'plugin:window|start_resize_dragging', args: { label: 'main', value: 'SouthEast' } },
      { cmd: 'plugin:window|is_maximized', args: { label: 'main' } },
    ]);
  });

  it('turns the drop events into one stream and stops all of them at once', async () => {
    bridge = installFakeBridge();
    const seen: DragDropEvent[] = [];
    const stop = await getCurrentWindow().onDragDropEvent((e) => seen.push(e));
    bridge.emit('weft://drag-enter', { paths: ['/d/a.pdf'], position: { x: 1, y: 2 } });
    bridge.emit('weft://drag-over', { position: { x: 3, y: 4 } });
    bridge.emit('weft://drag-leave', null);
    bridge.emit('weft://drag-drop', { paths: ['/d/a.pdf', '/d/b.pdf'], position: { x: 5, y: 6 } });
    expect(seen).toEqual([
      { type: 'enter', paths: ['/d/a.pdf'], position: { x: 1, y: 2 } },
      { type: 'over', position: { x: 3, y: 4 } },
      { type: 'leave' },
      { type: 'drop', paths: ['/d/a.pdf', '/d/b.pdf'], position: { x: 5, y: 6 } },
    ]);
    stop();
    for (const name of ['enter', 'over', 'drop', 'leave']) expect(bridge.listenerCount(`weft://drag-${name}`)).toBe(0);
  });
});
