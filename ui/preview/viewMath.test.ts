import { describe, expect, test } from 'vitest';
import { pageFieldText } from './pageField';
import {
  anchoredOffset,
  anchoredScroll,
  clampPage,
  clampZoom,
  combinedRotation,
  fitPageZoom,
  fitWidthZoom,
  gestureTransform,
  gestureView,
  marqueeFactor,
  placeView,
  recordAxis,
  recordView,
  renderScale,
  sliderToZoom,
  wheelZoom,
  zoomAnchor,
  zoomNeedsRedraw,
  zoomToSlider,
} from './viewMath';

describe('zoom scale', () => {
  test.each([
    [0.01, 0.1],
    [0.1, 0.1],
    [3, 3],
    [20, 20],
    [25, 20],
  ])('clampZoom(%s) = %s', (z, want) => expect(clampZoom(z)).toBe(want));

  test.each([
    ['0.1 at the left end', 0.1, 0],
    ['20 at the right end', 20, 100],
    ['zoom 1', 1, 43],
    ['√2 in the middle', Math.SQRT2, 50],
    ['beyond the range clamps', 50, 100],
  ])('zoomToSlider: %s', (_, z, want) => expect(zoomToSlider(z)).toBe(want));

  test.each([
    [0, 0.1],
    [50, Math.SQRT2],
    [100, 20],
  ])('sliderToZoom(%s) ≈ %s', (p, want) => expect(sliderToZoom(p)).toBeCloseTo(want, 9));

  test('the percentage during a slider drag at 50 reads 141%', () => {
    expect(Math.round(sliderToZoom(50) * 100)).toBe(141);
  });

  test('four clamped wheel steps of +100 zoom out to 0.9418^4', () => {
    let t = 1;
    for (let i = 0; i < 4; i++) t = wheelZoom(t, 100);
    expect(t).toBeCloseTo(Math.exp(-0.0015 * 160), 9);
    expect(t).toBeCloseTo(0.787, 3);
    expect(wheelZoom(1, -1000)).toBeCloseTo(1.0618, 4);
    expect(wheelZoom(20, -40)).toBe(20);
  });

  test.each([
    ['no move', 1, 1, false],
    ['0.4 %', 1, 1.004, false],
    ['0.6 %', 1, 1.006, true],
    ['clamped at the top', 20, 20, false],
    ['out by 0.8', 1, 0.8, true],
  ])('zoomNeedsRedraw: %s', (_, committed, target, want) => expect(zoomNeedsRedraw(committed, target)).toBe(want));
});

describe('offsets', () => {
  test.each([
    ['page smaller than the view is centred', 300, 500, 0.9, 100, 100],
    ['point brought under the anchor', 2000, 500, 0.5, 100, -900],
    ['held at the leading limit', 2000, 500, 0.01, 100, -0],
    ['held at the trailing limit', 2000, 500, 1, 0, -1500],
  ])('anchoredOffset: %s', (_, content, view, frac, anchor, want) =>
    expect(anchoredOffset(content, view, frac, anchor)).toBe(want));

  test('a gesture keeps the point under the pointer once the page is larger than the view', () => {
    const page = { w: 1000, h: 800 };
    const scroll = { scrollLeft: 300, scrollTop: 200, clientWidth: 600, clientHeight: 400 };
    const a = zoomAnchor(page, 1, scroll, 150, 100);
    expect(a).toMatchObject({ fx: 0.45, fy: 0.375, u0x: 0, u0y: 0 });
    const t = gestureTransform(a, page, 1, 2, 1);
    // Page point 0.45 × 2000 = 900 lies at 900 + tx = 150 on screen.
    expect(900 + t.tx).toBe(150);
    expect(t.scale).toBe(2);
    expect(anchoredScroll(a, page, 2, 1)).toEqual({ left: 750, top: 500 });
  });

  test('a page smaller than the view stays centred while zooming', () => {
    const page = { w: 200, h: 100 };
    const scroll = { scrollLeft: 0, scrollTop: 0, clientWidth: 600, clientHeight: 400 };
    const a = zoomAnchor(page, 1, scroll, 10, 10);
    expect(a.u0x).toBe(200);
    expect(a.fx).toBe(0);
    const t = gestureTransform(a, page, 1, 2, 1);
    // At zoom 2 the page is 400 wide: centred at 100, 200 left of where it began.
    expect(t).toEqual({ tx: -100, ty: -50, scale: 2 });
    expect(anchoredScroll(a, page, 2, 1)).toEqual({ left: 0, top: 0 });
  });

  test('offsets are snapped to device pixels', () => {
    const page = { w: 1000, h: 1000 };
    const scroll = { scrollLeft: 0, scrollTop: 0, clientWidth: 333, clientHeight: 333 };
    const a = zoomAnchor(page, 1, scroll, 100.3, 100.3);
    const t = gestureTransform(a, page, 1, 1.37, 2);
    expect(Number.isInteger(t.tx * 2)).toBe(true);
  });
});

describe('fit and marquee', () => {
  const page = { w: 1000, h: 500 };
  test('fit width and fit page leave a 24 px margin', () => {
    expect(fitWidthZoom(page, 1024)).toBe(1);
    expect(fitPageZoom(page, 1024, 274)).toBe(0.5);
    expect(fitPageZoom(page, 524, 1000)).toBe(0.5);
  });
  test.each([
    ['7 by 300 does nothing', 7, 300, null],
    ['300 by 7 does nothing', 300, 7, null],
    ['8 by 8 zooms', 8, 8, (424 - 24) / 8],
    ['limited by the height', 100, 100, (424 - 24) / 100],
  ])('marqueeFactor: %s', (_, w, h, want) => expect(marqueeFactor(w, h, 624, 424)).toBe(want));
});

describe('view memory', () => {
  test.each([
    ['no scroll range', 0, 0.5, 1000, 1000, { mode: 'center', frac: 0.5 }],
    ['at 3 % of the range', 30, 1000, 2000, 1000, { mode: 'start', frac: 0 }],
    ['at 97 % of the range', 970, 1000, 2000, 1000, { mode: 'end', frac: 1 }],
    ['in between: the page fraction at the centre', 500, 1000, 2000, 1000, { mode: 'center', frac: 0.5 }],
    ['at exactly 5 %', 50, 1000, 2000, 1000, { mode: 'start', frac: 0 }],
  ])('recordAxis: %s', (_, s, r, content, view, want) => expect(recordAxis(s, r, content, view)).toEqual(want));

  test('a view recorded on one sheet places the next by its own size', () => {
    const memory = recordView({ w: 2000, h: 1000 }, 1, {
      scrollLeft: 30,
      scrollTop: 250,
      clientWidth: 1000,
      clientHeight: 500,
    });
    expect(memory).toEqual({ scale: 1, x: { mode: 'start', frac: 0 }, y: { mode: 'center', frac: 0.5 } });
    expect(placeView(memory, { w: 3000, h: 2000 }, 1, { w: 1000, h: 500 })).toEqual({ left: 0, top: 750 });
    const end = { scale: 1, x: { mode: 'end' as const, frac: 1 }, y: { mode: 'end' as const, frac: 1 } };
    expect(placeView(end, { w: 3000, h: 2000 }, 0.5, { w: 1000, h: 500 })).toEqual({ left: 500, top: 500 });
    // A centre fraction near the edge of a smaller page is held within its range.
    const nearEdge = { scale: 1, x: { mode: 'center' as const, frac: 0.9 }, y: { mode: 'center' as const, frac: 0.1 } };
    expect(placeView(nearEdge, { w: 1200, h: 1000 }, 1, { w: 1000, h: 500 })).toEqual({ left: 200, top: 0 });
  });
});

describe('render scale and rotation', () => {
  test.each([
    ['3000 × 2000 at zoom 1, ratio 2, capped to 4096', { w: 3000, h: 2000 }, 1, 2, [4096, 2731]],
    ['small page, ratio 2', { w: 600, h: 400 }, 1.5, 2, [1800, 1200]],
    ['no ratio reported counts as 1', { w: 600, h: 400 }, 1, undefined, [600, 400]],
    ['portrait page capped on its height', { w: 2000, h: 8000 }, 1, 1, [1024, 4096]],
  ])('renderScale: %s', (_, page, zoom, dpr, [w, h]) => {
    const s = renderScale(page, zoom, dpr);
    expect([Math.round(page.w * s), Math.round(page.h * s)]).toEqual([w, h]);
  });

  test.each([
    [90, 270, 0],
    [0, 90, 90],
    [270, 180, 90],
    [180, 0, 180],
  ])('own %s + user %s = %s', (own, user, want) => expect(combinedRotation(own, user)).toBe(want));

  test.each([
    [0, 3, 1],
    [4, 3, 3],
    [2, 3, 2],
    [1234, 3, 3],
    [5, 0, 1],
  ])('clampPage(%s, of %s) = %s', (p, count, want) => expect(clampPage(p, count)).toBe(want));
});

describe('page field', () => {
  test.each([
    ['12a3b4', '1234'],
    ['123456', '1234'],
    ['abc', ''],
    ['٣', ''],
  ])('%s keeps %s', (typed, want) => expect(pageFieldText(typed)).toBe(want));
});

describe('the view a running gesture shows, as recorded when the sheet changes', () => {
  const page = { w: 1000, h: 800 };
  const viewport = { clientWidth: 500, clientHeight: 400 };
  // Begun at the viewport's centre with the view scrolled to the page's middle at zoom 1.
  const anchor = zoomAnchor(page, 1, { ...viewport, scrollLeft: 250, scrollTop: 200 }, 250, 200);
  test.each([
    ['zoomed in to 2: the same page point stays at the centre', 2, { scale: 2, x: { mode: 'center', frac: 0.5 }, y: { mode: 'center', frac: 0.5 } }],
    ['a change below 0.5 %: the committed zoom', 1.004, { scale: 1, x: { mode: 'center', frac: 0.5 }, y: { mode: 'center', frac: 0.5 } }],
    ['zoomed out until the page fits: centred on both axes', 0.4, { scale: 0.4, x: { mode: 'center', frac: 0.5 }, y: { mode: 'center', frac: 0.5 } }],
  ])('%s', (_, target, want) => {
    expect(gestureView(page, 1, { target, anchor })).toEqual(want);
  });

  test('a gesture begun at the lower-right corner records the far ends, not (0, 0)', () => {
    const corner = zoomAnchor(page, 1, { ...viewport, scrollLeft: 500, scrollTop: 400 }, 490, 390);
    expect(gestureView(page, 1, { target: 1.5, anchor: corner })).toEqual({
      scale: 1.5,
      x: { mode: 'end', frac: 1 },
      y: { mode: 'end', frac: 1 },
    });
  });
});
