import { createElement, useRef } from 'react';
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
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

describe('useToolbarFit', () => {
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
