import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import type { KeyBinding } from './keyBindings';
import { useShortcuts } from './useShortcuts';

function Host({ bindings }: { bindings: KeyBinding[] }) {
  useShortcuts(bindings);
  return (
    <div>
      <input id="field" />
      <button id="button">b</button>
    </div>
  );
}

afterEach(() => {
  cleanup();
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

function keyDown(target: EventTarget, init: KeyboardEventInit): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

const byId = (id: string) => document.getElementById(id)!;

describe('useShortcuts', () => {
  it('gives the key to the first binding that takes it and prevents its default action', () => {
    const order: string[] = [];
    const bindings: KeyBinding[] = [
      { key: 'a', when: () => false, run: () => void order.push('not now') },
      { key: 'a', run: () => (order.push('declines'), false) },
      { key: 'a', run: () => void order.push('takes') },
      { key: 'a', run: () => void order.push('never reached') },
    ];
    render(<Host bindings={bindings} />);
    const event = keyDown(byId('button'), { key: 'a' });
    expect(order).toEqual(['declines', 'takes']);
    expect(event.defaultPrevented).toBe(true);
  });

  it('lets the default action happen when every binding declines', () => {
    render(<Host bindings={[{ key: 'a', run: () => false }]} />);
    expect(keyDown(byId('button'), { key: 'a' }).defaultPrevented).toBe(false);
  });

  it('runs before the focused element and does not stop propagation', () => {
    const order: string[] = [];
    render(<Host bindings={[{ key: 'Enter', run: () => void order.push('binding') }]} />);
    byId('button').addEventListener('keydown', () => order.push('element'));
    keyDown(byId('button'), { key: 'Enter' });
    expect(order).toEqual(['binding', 'element']);
  });

  it('only fires bindings allowed in editable fields while typing', () => {
    const seen: string[] = [];
    render(
      <Host
        bindings={[
          { key: 'Enter', mod: true, run: () => void seen.push('plain') },
          { key: 'Enter', mod: true, allowInEditable: true, run: () => void seen.push('editable') },
        ]}
      />,
    );
    keyDown(byId('field'), { key: 'Enter', ctrlKey: true });
    keyDown(byId('button'), { key: 'Enter', ctrlKey: true });
    expect(seen).toEqual(['editable', 'plain']);
  });

  it.each([
    ['a dialog is open anywhere', '<div role="dialog"></div>', false],
    ['an alert dialog is open anywhere', '<div role="alertdialog"></div>', false],
    ['the focus is inside a menu', '<div role="menu"><button id="target">m</button></div>', true],
  ])('does nothing while %s, Escape included', (_name, html, fromInside) => {
    const run = vi.fn();
    render(<Host bindings={[{ key: 'Escape', allowInEditable: true, run }]} />);
    document.body.insertAdjacentHTML('beforeend', html);
    const event = keyDown(fromInside ? byId('target') : byId('button'), { key: 'Escape' });
    expect(run).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(false);
  });

  it('skips keys already handled and keys of an input-method composition', () => {
    const run = vi.fn();
    render(<Host bindings={[{ key: 'a', run }]} />);
    // The window's capture listeners run before the document's.
    window.addEventListener('keydown', (e) => e.preventDefault(), { capture: true, once: true });
    keyDown(byId('button'), { key: 'a' });
    keyDown(byId('button'), { key: 'a', isComposing: true });
    expect(run).not.toHaveBeenCalled();
  });

  it('always uses the latest list and stops when the view goes away', () => {
    const first = vi.fn();
    const second = vi.fn();
    const view = render(<Host bindings={[{ key: 'a', run: first }]} />);
    view.rerender(<Host bindings={[{ key: 'a', run: second }]} />);
    keyDown(byId('button'), { key: 'a' });
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([0, 1]);

    view.unmount();
    keyDown(document.body, { key: 'a' });
    expect(second).toHaveBeenCalledTimes(1);
  });
});
