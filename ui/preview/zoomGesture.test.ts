import { describe, expect, test } from 'vitest';
import { createZoomGesture, type GestureSurface } from './zoomGesture';

/** A viewport of 500 × 400 over a page of 1000 × 800 at zoom 1, scrolled to its middle. */
function setup() {
  let now = 0;
  let timers: Array<{ at: number; run: () => void; handle: number }> = [];
  let handles = 0;
  const viewport = {
    scrollLeft: 250,
    scrollTop: 200,
    clientWidth: 500,
    clientHeight: 400,
    getBoundingClientRect: () => ({ left: 100, top: 50 }),
  };
  const seen = { transform: '', scrollbarsHidden: false, slider: null as number | null, commits: [] as number[], freezes: 0 };
  let scale = 1;
  const surface: GestureSurface = {
    viewport: () => viewport,
    setTransform: (t) => {
      seen.transform = t;
      return true;
    },
    setScrollbarsHidden: (hidden) => {
      seen.scrollbarsHidden = hidden;
    },
    pageSize: () => ({ w: 1000, h: 800 }),
    scale: () => scale,
    commitScale: (z) => {
      scale = z;
      seen.commits.push(z);
    },
    setSliderOverride: (p) => {
      seen.slider = p;
    },
    freeze: () => {
      seen.freezes += 1;
    },
    dpr: () => 1,
    clock: {
      setTimeout: (run, ms) => {
        timers.push({ at: now + ms, run, handle: ++handles });
        return handles;
      },
      clearTimeout: (h) => {
        timers = timers.filter((t) => t.handle !== h);
      },
    },
  };
  const advance = (ms: number) => {
    now += ms;
    for (const t of timers.filter((x) => x.at <= now)) {
      timers = timers.filter((x) => x !== t);
      t.run();
    }
  };
  // The viewport's centre, in window coordinates.
  const centre = { x: 100 + 250, y: 50 + 200 };
  return { gesture: createZoomGesture(surface), viewport, seen, advance, centre };
}

describe('a zoom gesture, moment by moment', () => {
  test('begun: the viewport stands at (0, 0) and the page keeps its place by a transform', () => {
    const t = setup();
    expect(t.gesture.begin(t.centre.x, t.centre.y)).toBe(true);
    expect([t.viewport.scrollLeft, t.viewport.scrollTop]).toEqual([0, 0]);
    expect(t.seen.transform).toBe('translate(-250px, -200px) scale(1)');
    expect(t.seen.scrollbarsHidden).toBe(true);
  });

  test.each([
    ['rests after its delay: one commit, the point under the anchor kept', 2, 160, [2], { left: 750, top: 600 }],
    ['moved by less than 0.5 %: no commit, the scroll put back', 1.004, 160, [], { left: 250, top: 200 }],
    ['still moving at the delay minus one: nothing committed', 2, 159, [], { left: 0, top: 0 }],
  ])('%s', (_, target, wait, commits, scroll) => {
    const t = setup();
    t.gesture.begin(t.centre.x, t.centre.y);
    t.gesture.update(target, 160);
    t.advance(wait);
    expect(t.seen.commits).toEqual(commits);
    expect({ left: t.viewport.scrollLeft, top: t.viewport.scrollTop }).toEqual(scroll);
  });

  test('updates compound on one gesture and restart its commit', () => {
    const t = setup();
    t.gesture.begin(t.centre.x, t.centre.y);
    t.gesture.update(1.5, 160);
    t.advance(100);
    t.gesture.update(2, 160);
    t.advance(100);
    expect(t.seen.commits).toEqual([]);
    expect(t.seen.transform).toBe('translate(-750px, -600px) scale(2)');
    t.advance(60);
    expect(t.seen.commits).toEqual([2]);
    expect(t.seen.transform).toBe('');
    // The scrollbars come back 250 ms after the commit.
    t.advance(249);
    expect(t.seen.scrollbarsHidden).toBe(true);
    t.advance(1);
    expect(t.seen.scrollbarsHidden).toBe(false);
  });

  test('a second gesture begun while one runs commits the first', () => {
    const t = setup();
    t.gesture.begin(t.centre.x, t.centre.y);
    t.gesture.update(2, 160);
    t.gesture.begin(t.centre.x, t.centre.y);
    expect(t.seen.commits).toEqual([2]);
    expect(t.gesture.base()).toBe(2);
  });

  test('ended for a sheet about to go: the view it shows, and no commit after', () => {
    const t = setup();
    t.gesture.begin(t.centre.x, t.centre.y);
    t.gesture.update(2, 160);
    expect(t.gesture.endForRecord()).toEqual({ scale: 2, x: { mode: 'center', frac: 0.5 }, y: { mode: 'center', frac: 0.5 } });
    expect(t.gesture.running()).toBe(false);
    expect(t.seen.transform).toBe('');
    t.advance(1000);
    expect(t.seen.commits).toEqual([]);
    expect(t.gesture.endForRecord()).toBeNull();
  });

  test('without a page there is no gesture', () => {
    const t = setup();
    const gesture = createZoomGesture({ ...({} as GestureSurface), viewport: () => t.viewport, pageSize: () => null, setTransform: () => true } as GestureSurface);
    expect(gesture.begin(t.centre.x, t.centre.y)).toBe(false);
    expect(t.viewport.scrollLeft).toBe(250);
  });
});
