import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from './fakeBridge';
import { chooseFilesToAdd, subscribeFileDrop } from './fileIntake';
import { readLocalFile } from './hostBridge';

let bridge: FakeBridge | undefined;
let stop: (() => void) | undefined;
afterEach(() => {
  stop?.();
  stop = undefined;
  bridge?.uninstall();
  bridge = undefined;
});

function recorder() {
  const seen: Array<string | string[]> = [];
  return {
    seen,
    handlers: {
      onEnter: () => seen.push('enter'),
      onLeave: () => seen.push('leave'),
      onDrop: (paths: string[]) => seen.push(paths),
    },
  };
}

describe('subscribeFileDrop in the desktop host', () => {
  it('reports drags and passes on the dropped PDF paths by their text alone', async () => {
    bridge = installFakeBridge();
    const { seen, handlers } = recorder();
    stop = await subscribeFileDrop(handlers);
    bridge.emit('weft://drag-enter', { paths: ['/d/PLAN.PDF'], position: { x: 1, y: 1 } });
    bridge.emit('weft://drag-over', { position: { x: 2, y: 2 } });
    bridge.emit('weft://drag-over', { position: { x: 3, y: 3 } });
    bridge.emit('weft://drag-drop', {
      paths: ['/d/PLAN.PDF', '/d/notes.txt', '/d/plan.pdf.txt', '/d/folder.pdf', '/d/b.pdf'],
      position: { x: 3, y: 3 },
    });
    expect(seen).toEqual(['enter', 'enter', 'enter', ['/d/PLAN.PDF', '/d/folder.pdf', '/d/b.pdf']]);
  });

  it('closes a drop without PDFs with an empty list and no leave; a drag that leaves calls leave', async () => {
    bridge = installFakeBridge();
    const { seen, handlers } = recorder();
    stop = await subscribeFileDrop(handlers);
    bridge.emit('weft://drag-enter', { paths: ['/d/notes.txt'], position: { x: 0, y: 0 } });
    bridge.emit('weft://drag-drop', { paths: ['/d/notes.txt'], position: { x: 0, y: 0 } });
    bridge.emit('weft://drag-enter', { paths: ['/d/a.pdf'], position: { x: 0, y: 0 } });
    bridge.emit('weft://drag-leave', null);
    expect(seen).toEqual(['enter', [], 'enter', 'leave']);
  });

  it('ends the subscription with the function it resolves with', async () => {
    bridge = installFakeBridge();
    const { seen, handlers } = recorder();
    (await subscribeFileDrop(handlers))();
    bridge.emit('weft://drag-drop', { paths: ['/d/a.pdf'], position: { x: 0, y: 0 } });
    expect(seen).toEqual([]);
    expect(bridge.listenerCount('weft://drag-drop')).toBe(0);
  });
});

// happy-dom's drag events carry no data transfer, so the events are built by hand.
function dragEvent(type: string, data: { types?: string[]; files?: File[] }, relatedTarget: EventTarget | null = null) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'dataTransfer', { value: { types: data.types ?? [], files: data.files ?? [] } });
  Object.defineProperty(event, 'relatedTarget', { value: relatedTarget });
  window.dispatchEvent(event);
  return event;
}

const pdf = (name: string, text = '%PDF') => new File([text], name, { type: 'application/pdf' });

describe('subscribeFileDrop in a plain browser', () => {
  it('accepts file drags, registers the dropped PDFs and delivers their paths', async () => {
    const { seen, handlers } = recorder();
    stop = await subscribeFileDrop(handlers);
    const over = dragEvent('dragover', { types: ['Files'] });
    dragEvent('dragleave', { types: ['Files'] }, document.body);
    const drop = dragEvent('drop', { types: ['Files'], files: [pdf('PLAN.PDF', 'plan'), pdf('notes.txt'), pdf('plan.pdf.txt')] });

    expect([over.defaultPrevented, drop.defaultPrevented]).toEqual([true, true]);
    expect(seen.slice(0, 2)).toEqual(['enter', 'leave']);
    const paths = seen[2] as string[];
    expect(paths).toHaveLength(1);
    expect(paths[0]).toMatch(/^browser-file:\/\/\d+\/PLAN\.PDF$/);
    expect(new TextDecoder().decode(await readLocalFile(paths[0]))).toBe('plan');
  });

  it('calls leave only when the pointer leaves the window', async () => {
    const { seen, handlers } = recorder();
    stop = await subscribeFileDrop(handlers);
    dragEvent('dragleave', { types: ['Files'] }, document.body);
    dragEvent('dragleave', { types: ['Files'] }, null);
    expect(seen).toEqual(['leave']);
  });

  it('a drop without PDFs only closes the overlay', async () => {
    const { seen, handlers } = recorder();
    stop = await subscribeFileDrop(handlers);
    dragEvent('drop', { types: ['Files'], files: [pdf('notes.txt')] });
    expect(seen).toEqual(['leave']);
  });

  it('ignores a text drag and leaves its drop to the browser', async () => {
    const { seen, handlers } = recorder();
    stop = await subscribeFileDrop(handlers);
    const over = dragEvent('dragover', { types: ['text/plain'] });
    const drop = dragEvent('drop', { types: ['text/plain', 'text/html'] });
    expect(seen).toEqual([]);
    expect([over.defaultPrevented, drop.defaultPrevented]).toEqual([false, false]);
  });

  it('removes its listeners when unsubscribed', async () => {
    const { seen, handlers } = recorder();
    (await subscribeFileDrop(handlers))();
    dragEvent('dragover', { types: ['Files'] });
    dragEvent('drop', { types: ['Files'], files: [pdf('a.pdf')] });
    expect(seen).toEqual([]);
  });
});

describe('chooseFilesToAdd', () => {
  it('asks the host dialog for PDFs and gives nothing when cancelled', async () => {
    bridge = installFakeBridge({ 'plugin:dialog|open': null });
    expect(await chooseFilesToAdd()).toEqual([]);
    expect(bridge.calls[0].args).toMatchObject({ multiple: true });
    bridge.reply('plugin:dialog|open', ['/d/a.pdf', '/d/b.pdf']);
    expect(await chooseFilesToAdd()).toEqual(['/d/a.pdf', '/d/b.pdf']);
  });

  it('passes the dialog failure on unchanged', async () => {
    bridge = installFakeBridge({
      'plugin:dialog|open': () => {
        throw 'dialog broke';
      },
    });
    await expect(chooseFilesToAdd()).rejects.toBe('dialog broke');
  });
});
