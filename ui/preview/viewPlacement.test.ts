import { describe, expect, test } from 'vitest';
import type { ViewMemoryValue } from './viewMath';
import { createViewPlacement } from './viewPlacement';

/** A viewport of 500 × 400 over a page of 1000 × 800 at zoom 1. */
function setup(scroll = { left: 0, top: 0 }) {
  let now = 0;
  let memory: ViewMemoryValue = { scale: 1, x: { mode: 'end', frac: 1 }, y: { mode: 'end', frac: 1 } };
  const viewport = { scrollLeft: scroll.left, scrollTop: scroll.top, clientWidth: 500, clientHeight: 400, scrollWidth: 1000, scrollHeight: 800 };
  const placement = createViewPlacement({
    viewport: () => viewport,
    pageSize: () => ({ w: 1000, h: 800 }),
    scale: () => 1,
    now: () => now,
    memory: { get: () => memory, set: (v) => void (memory = v) },
  });
  return { placement, viewport, memory: () => memory, wait: (ms: number) => void (now += ms) };
}

describe('the view memory from sheet to sheet', () => {
  test.each([
    ['near the start edges', { left: 10, top: 5 }, { mode: 'start', frac: 0 }, { mode: 'start', frac: 0 }],
    ['near the far edges', { left: 490, top: 395 }, { mode: 'end', frac: 1 }, { mode: 'end', frac: 1 }],
    ['in between: the page fraction at the centre', { left: 250, top: 200 }, { mode: 'center', frac: 0.5 }, { mode: 'center', frac: 0.5 }],
  ])('a view %s is recorded and the next sheet placed there', (_, scroll, x, y) => {
    const t = setup(scroll);
    t.placement.record();
    expect(t.memory()).toEqual({ scale: 1, x, y });
    const next = setup();
    next.placement.record(t.memory());
    next.placement.place();
    expect([next.viewport.scrollLeft, next.viewport.scrollTop]).toEqual([
      x.mode === 'start' ? 0 : x.mode === 'end' ? 500 : 250,
      y.mode === 'start' ? 0 : y.mode === 'end' ? 400 : 200,
    ]);
  });

  test('a running gesture’s view is recorded in place of the viewport’s (0, 0)', () => {
    const t = setup();
    const shown: ViewMemoryValue = { scale: 2, x: { mode: 'center', frac: 0.4 }, y: { mode: 'end', frac: 1 } };
    t.placement.record(shown);
    expect(t.memory()).toEqual(shown);
  });
});

describe('the user’s scrolling, moment by moment', () => {
  test.each([
    ['recorded when the sheet is shown', 0, false, true, 'start'],
    ['not while a gesture runs', 0, true, true, 'end'],
    ['not before the sheet is shown', 0, false, false, 'end'],
    ['not within 300 ms of a placement', 299, false, true, 'end'],
    ['again once the freeze has passed', 300, false, true, 'start'],
  ])('%s', (_, after, gesture, shown, mode) => {
    const t = setup();
    t.placement.place();
    t.viewport.scrollLeft = 0;
    t.wait(after === 0 ? 1000 : after);
    t.placement.userScrolled(gesture, shown);
    expect(t.memory().x.mode).toBe(mode);
  });

  test('a freeze is extended, never shortened', () => {
    const t = setup();
    t.placement.freeze(1500);
    t.placement.freeze(300);
    t.wait(1000);
    expect(t.placement.frozen()).toBe(true);
    t.wait(500);
    expect(t.placement.frozen()).toBe(false);
  });
});

test('the snap scrolls to the lower-right corner and sends the next sheets there', () => {
  const t = setup({ left: 100, top: 100 });
  t.placement.snap();
  expect([t.viewport.scrollLeft, t.viewport.scrollTop]).toEqual([500, 400]);
  expect(t.memory()).toEqual({ scale: 1, x: { mode: 'end', frac: 1 }, y: { mode: 'end', frac: 1 } });
  expect(t.placement.frozen()).toBe(true);
});
