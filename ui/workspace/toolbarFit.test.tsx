import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { createElement, useRef } from 'react';
import { nextFitLevel, useToolbarFit } from './toolbarFit';

describe('nextFitLevel', () => {
  const widths = (...w: Array<[number, number]>) => new Map(w);
  it.each([
    ['fits with every label', 0, widths([0, 800]), 900, 0],
    ['too wide: one more group gives up its labels', 0, widths([0, 1000]), 900, 1],
    ['too wide at the last level: stays', 3, widths([3, 950]), 900, 3],
    ['fits, and the level below was never tried: try it', 2, widths([2, 700]), 900, 1],
    ['fits, and the level below fits too: go down', 2, widths([1, 850], [2, 700]), 900, 1],
    ['fits, and the level below was too wide: stay', 2, widths([1, 950], [2, 700]), 900, 2],
    ['the level below fits exactly', 1, widths([0, 900], [1, 700]), 900, 0],
  ])('%s', (_, level, needed, width, expected) => {
    expect(nextFitLevel(level, needed, width, 3)).toBe(expected);
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Bar({ items, other }: { items: string; other: number }) {
  const bar = useRef<HTMLDivElement | null>(null);
  const rest = useRef<HTMLDivElement | null>(null);
  const level = useToolbarFit(bar, rest, 100, items, 3);
  return (
    <div ref={bar} data-level={level} data-other={other}>
      <span>{items}</span>
      <div ref={rest} />
    </div>
  );
}

describe('useToolbarFit', () => {
  it('measures the bar when its items change, not at every drawing of the page around it', () => {
    // Measuring lays out the whole page: every other drawing of the workspace would pay for it.
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(900);
    const measured = vi.spyOn(window, 'getComputedStyle');
    const view = render(<Bar items="2 files" other={0} />);
    const first = measured.mock.calls.length;
    expect(first).toBeGreaterThan(0);
    view.rerender(<Bar items="2 files" other={1} />);
    view.rerender(<Bar items="2 files" other={2} />);
    expect(measured.mock.calls.length).toBe(first);
    view.rerender(<Bar items="3 files" other={2} />);
    expect(measured.mock.calls.length).toBeGreaterThan(first);
  });
});

describe('useToolbarFit and the size observer', () => {
  // The engine's observer reports a bar's size once when watching starts, then on each change.
  let report: () => void = () => {};
  class FakeResizeObserver {
    constructor(callback: () => void) {
      report = () => act(() => callback());
    }
    observe() {}
    disconnect() {}
  }
  const realObserver = globalThis.ResizeObserver;
  beforeEach(() => {
    globalThis.ResizeObserver = FakeResizeObserver as unknown as typeof ResizeObserver;
  });
  afterEach(() => {
    globalThis.ResizeObserver = realObserver;
  });

  function renderBar(initialWidth: number) {
    let width = initialWidth;
    let drawings = 0;
    function Bar() {
      const bar = useRef<HTMLDivElement | null>(null);
      const rest = useRef<HTMLDivElement | null>(null);
      const setBar = (el: HTMLDivElement | null) => {
        if (el) Object.defineProperty(el, 'clientWidth', { get: () => width, configurable: true });
        bar.current = el;
      };
      useToolbarFit(bar, rest, 0, 'items', 2);
      drawings += 1;
      return createElement('div', { ref: setBar }, createElement('div', { ref: rest }));
    }
    render(createElement(Bar));
    return { drawings: () => drawings, resize: (w: number) => (width = w) };
  }

  it.each([
    ['the first report, of the width already measured, draws nothing again', 900, 900, 1],
    ['a width changed since the measurement is drawn again', 900, 700, 2],
  ])('%s', (_, first, reported, drawings) => {
    const bar = renderBar(first);
    expect(bar.drawings()).toBe(1);
    bar.resize(reported);
    report();
    expect(bar.drawings()).toBe(drawings);
  });

  it('a later change of width is drawn again, and a report of it unchanged is not', () => {
    const bar = renderBar(900);
    report();
    bar.resize(600);
    report();
    expect(bar.drawings()).toBe(2);
    report();
    expect(bar.drawings()).toBe(2);
  });
});
