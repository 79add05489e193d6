// The arithmetic of the preview's view: zoom limits, the slider's scale, where the page sits
// in the viewport, and how a scroll position is remembered from one sheet to the next.

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 20;
export const FIT_MARGIN = 24;
export const ZOOM_STEP_IN = 1.25;
export const ZOOM_STEP_OUT = 0.8;
export const MARQUEE_MIN = 8;
export const WHEEL_DELTA_LIMIT = 40;
export const WHEEL_FACTOR = 0.0015;
/** A zoom that moved by less than this (relative) is not drawn again. */
export const MIN_RERENDER_CHANGE = 0.005;
export const EDGE_BAND = 0.05;
export const COMMIT_DELAY = { slider: 200, wheel: 160, pinch: 120 } as const;
export type GestureSource = keyof typeof COMMIT_DELAY;

export const MAX_CANVAS_SIDE = 4096;

export function clampZoom(z: number): number {
  if (Number.isNaN(z)) return 1;
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, z));
}

const LOG_RANGE = Math.log(MAX_ZOOM / MIN_ZOOM);

export function zoomToSlider(z: number): number {
  return Math.round(((Math.log(clampZoom(z)) - Math.log(MIN_ZOOM)) / LOG_RANGE) * 100);
}

export function sliderToZoom(position: number): number {
  return Math.exp(Math.log(MIN_ZOOM) + (position / 100) * LOG_RANGE);
}

/** Where a page smaller than the viewport sits: the page frame centres it. */
export function centringOffset(content: number, view: number): number {
  return Math.max(0, (view - content) / 2);
}

/**
 * Position of the page's leading edge relative to the viewport's when the page point at
 * `frac` is brought `anchor` pixels from the viewport's leading edge, within the scroll limits.
 */
export function anchoredOffset(content: number, view: number, frac: number, anchor: number): number {
  if (content <= view) return centringOffset(content, view);
  return -Math.max(0, Math.min(content - view, frac * content - anchor));
}

export function snapToDevice(v: number, dpr: number): number {
  const ratio = dpr > 0 ? dpr : 1;
  return Math.round(v * ratio) / ratio;
}

export type AxisMode = 'start' | 'end' | 'center';
export interface AxisMemory {
  mode: AxisMode;
  frac: number;
}
export interface ViewMemoryValue {
  scale: number;
  x: AxisMemory;
  y: AxisMemory;
}

export function recordAxis(scroll: number, range: number, content: number, view: number): AxisMemory {
  if (range <= 0.5) return { mode: 'center', frac: 0.5 };
  if (scroll <= range * EDGE_BAND) return { mode: 'start', frac: 0 };
  if (scroll >= range * (1 - EDGE_BAND)) return { mode: 'end', frac: 1 };
  return { mode: 'center', frac: (scroll + view / 2) / content };
}

export function placeAxis(memory: AxisMemory, range: number, content: number, view: number): number {
  if (memory.mode === 'start') return 0;
  if (memory.mode === 'end') return range;
  return Math.min(range, Math.max(0, memory.frac * content - view / 2));
}

export interface Size {
  w: number;
  h: number;
}

export interface ScrollState {
  scrollLeft: number;
  scrollTop: number;
  clientWidth: number;
  clientHeight: number;
}

export function scrollRange(content: number, view: number): number {
  return Math.max(0, content - view);
}

/** The view of one sheet as the memory keeps it. */
export function recordView(page: Size, scale: number, scroll: ScrollState): ViewMemoryValue {
  const cw = page.w * scale;
  const ch = page.h * scale;
  return {
    scale,
    x: recordAxis(scroll.scrollLeft, scrollRange(cw, scroll.clientWidth), cw, scroll.clientWidth),
    y: recordAxis(scroll.scrollTop, scrollRange(ch, scroll.clientHeight), ch, scroll.clientHeight),
  };
}

/** Scroll offsets that show a sheet the way the memory says. */
export function placeView(memory: ViewMemoryValue, page: Size, scale: number, view: { w: number; h: number }) {
  const cw = page.w * scale;
  const ch = page.h * scale;
  return {
    left: placeAxis(memory.x, scrollRange(cw, view.w), cw, view.w),
    top: placeAxis(memory.y, scrollRange(ch, view.h), ch, view.h),
  };
}

export function fitWidthZoom(page: Size, clientWidth: number): number {
  return (clientWidth - FIT_MARGIN) / page.w;
}

export function fitPageZoom(page: Size, clientWidth: number, clientHeight: number): number {
  return Math.min((clientWidth - FIT_MARGIN) / page.w, (clientHeight - FIT_MARGIN) / page.h);
}

/** The zoom a gesture asks for after one Ctrl+wheel event. */
export function wheelZoom(target: number, deltaY: number): number {
  const delta = Math.max(-WHEEL_DELTA_LIMIT, Math.min(WHEEL_DELTA_LIMIT, deltaY));
  return clampZoom(target * Math.exp(-WHEEL_FACTOR * delta));
}

/** Whether a committed gesture moved the zoom enough to draw the page again. */
export function zoomNeedsRedraw(committed: number, target: number): boolean {
  return Math.abs(target - committed) / committed >= MIN_RERENDER_CHANGE;
}

/** The factor that makes a marquee box as large as fits, or null when the box is too small. */
export function marqueeFactor(width: number, height: number, vw: number, vh: number): number | null {
  if (width < MARQUEE_MIN || height < MARQUEE_MIN) return null;
  return Math.min((vw - FIT_MARGIN) / width, (vh - FIT_MARGIN) / height);
}

/** The point of the page, and where on screen, that a zoom gesture keeps in place. */
export interface ZoomAnchor {
  fx: number;
  fy: number;
  cx: number;
  cy: number;
  vw: number;
  vh: number;
  u0x: number;
  u0y: number;
}

const unit = (v: number) => Math.min(1, Math.max(0, v));

/** The anchor of a gesture begun at (ax, ay) in viewport pixels, at committed zoom s. */
export function zoomAnchor(page: Size, s: number, scroll: ScrollState, ax: number, ay: number): ZoomAnchor {
  const cw = page.w * s;
  const ch = page.h * s;
  const u0x = centringOffset(cw, scroll.clientWidth);
  const u0y = centringOffset(ch, scroll.clientHeight);
  return {
    fx: unit((scroll.scrollLeft + ax - u0x) / cw),
    fy: unit((scroll.scrollTop + ay - u0y) / ch),
    cx: ax,
    cy: ay,
    vw: scroll.clientWidth,
    vh: scroll.clientHeight,
    u0x,
    u0y,
  };
}

/** The page wrapper's transform while a gesture shows zoom t over the drawing made at base. */
export function gestureTransform(anchor: ZoomAnchor, page: Size, base: number, t: number, dpr: number) {
  const x = snapToDevice(anchoredOffset(page.w * t, anchor.vw, anchor.fx, anchor.cx), dpr);
  const y = snapToDevice(anchoredOffset(page.h * t, anchor.vh, anchor.fy, anchor.cy), dpr);
  return { tx: x - anchor.u0x, ty: y - anchor.u0y, scale: t / base };
}

/** Scroll offsets that keep the anchored page point in place at zoom z. */
export function anchoredScroll(anchor: ZoomAnchor, page: Size, z: number, dpr: number) {
  return {
    left: Math.max(0, -snapToDevice(anchoredOffset(page.w * z, anchor.vw, anchor.fx, anchor.cx), dpr)),
    top: Math.max(0, -snapToDevice(anchoredOffset(page.h * z, anchor.vh, anchor.fy, anchor.cy), dpr)),
  };
}

/**
 * The view a zoom gesture shows, as the view memory records it: the zoom it would commit and
 * the scroll it would re-place there, in the viewport the gesture began in.
 */
export function gestureView(page: Size, committed: number, gesture: { target: number; anchor: ZoomAnchor }, dpr = 1): ViewMemoryValue {
  const z = zoomNeedsRedraw(committed, gesture.target) ? gesture.target : committed;
  const { left, top } = anchoredScroll(gesture.anchor, page, z, dpr);
  return recordView(page, z, { scrollLeft: left, scrollTop: top, clientWidth: gesture.anchor.vw, clientHeight: gesture.anchor.vh });
}

export type Degrees = 0 | 90 | 180 | 270;

export function combinedRotation(own: number, user: number): Degrees {
  return ((((own + user) % 360) + 360) % 360) as Degrees;
}

/**
 * The bitmap scale of a render: zoom × device pixel ratio, lowered so the longer side of the
 * page stays within MAX_CANVAS_SIDE device pixels.
 */
export function renderScale(pageAtOne: Size, scale: number, dpr: number | undefined): number {
  let s = scale * (dpr && dpr > 0 ? dpr : 1);
  const longer = Math.max(pageAtOne.w, pageAtOne.h);
  if (longer * s > MAX_CANVAS_SIDE) s *= MAX_CANVAS_SIDE / (longer * s);
  return s;
}

/** Page number after a move, kept within 1..count. */
export function clampPage(page: number, count: number): number {
  return Math.min(Math.max(1, count), Math.max(1, Math.trunc(page)));
}
