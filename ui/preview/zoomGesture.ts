// A zoom gesture: a run of zoom updates shown at once by moving and scaling the drawn page,
// ended by one commit. While it runs the viewport stands at (0, 0) and the page wrapper
// carries a transform; the committed zoom, which makes the page draw again, changes only at
// the commit. The surface it works on is passed in, so its moments run the same in a test.
import {
  anchoredScroll,
  gestureTransform,
  gestureView,
  zoomAnchor,
  zoomNeedsRedraw,
  type Size,
  type ViewMemoryValue,
  type ZoomAnchor,
} from './viewMath';
import { PROGRAMMATIC_FREEZE_MS } from './viewPlacement';

export const SCROLLBAR_RETURN_MS = 250;

/** What a gesture moves: the viewport's scroll, the wrapper's transform, the committed zoom. */
export interface GestureSurface {
  viewport(): {
    scrollLeft: number;
    scrollTop: number;
    clientWidth: number;
    clientHeight: number;
    getBoundingClientRect(): { left: number; top: number };
  } | null;
  /** The page wrapper's transform; false when there is no wrapper. */
  setTransform(transform: string): boolean;
  setScrollbarsHidden(hidden: boolean): void;
  pageSize(): Size | null;
  /** The committed zoom. */
  scale(): number;
  /** Sets the committed zoom so that the wrapper has its new size when this returns. */
  commitScale(z: number): void;
  setSliderOverride(position: number | null): void;
  freeze(ms: number): void;
  dpr(): number;
  clock: { setTimeout(run: () => void, ms: number): unknown; clearTimeout(handle: unknown): void };
}

interface Running {
  base: number;
  target: number;
  anchor: ZoomAnchor;
}

export type ZoomGesture = ReturnType<typeof createZoomGesture>;

export function createZoomGesture(surface: GestureSurface) {
  const { clock } = surface;
  let running: Running | null = null;
  /** The anchor of the latest gesture: re-placing the scroll keeps its page point in place. */
  let lastAnchor: ZoomAnchor | null = null;
  let commitTimer: unknown = null;
  let scrollbarTimer: unknown = null;

  const stop = (timer: unknown) => {
    if (timer !== null) clock.clearTimeout(timer);
  };
  const returnScrollbars = () => {
    stop(scrollbarTimer);
    scrollbarTimer = clock.setTimeout(() => {
      scrollbarTimer = null;
      surface.setScrollbarsHidden(false);
    }, SCROLLBAR_RETURN_MS);
  };
  const rePlace = (z: number) => {
    const viewport = surface.viewport();
    const page = surface.pageSize();
    if (!viewport || !page || !lastAnchor) return;
    surface.freeze(PROGRAMMATIC_FREEZE_MS);
    const { left, top } = anchoredScroll(lastAnchor, page, z, surface.dpr());
    viewport.scrollLeft = left;
    viewport.scrollTop = top;
  };

  const gesture = {
    running: () => running !== null,
    /** The latest zoom asked for, while a gesture runs. */
    target: () => running?.target ?? null,
    /** The committed zoom when the gesture began. */
    base: () => running?.base ?? null,
    anchor: () => running?.anchor ?? null,

    /** Begins at a window point; false when there is no page to zoom yet. */
    begin(clientX: number, clientY: number): boolean {
      if (running) gesture.commit();
      const viewport = surface.viewport();
      const page = surface.pageSize();
      if (!viewport || !page) return false;
      const rect = viewport.getBoundingClientRect();
      const s = surface.scale();
      const scroll = {
        scrollLeft: viewport.scrollLeft,
        scrollTop: viewport.scrollTop,
        clientWidth: viewport.clientWidth,
        clientHeight: viewport.clientHeight,
      };
      if (!surface.setTransform(`translate(${-scroll.scrollLeft}px, ${-scroll.scrollTop}px) scale(1)`)) return false;
      stop(scrollbarTimer);
      scrollbarTimer = null;
      surface.setScrollbarsHidden(true);
      const anchor = zoomAnchor(page, s, scroll, clientX - rect.left, clientY - rect.top);
      surface.freeze(PROGRAMMATIC_FREEZE_MS);
      viewport.scrollLeft = 0;
      viewport.scrollTop = 0;
      running = { base: s, target: s, anchor };
      lastAnchor = anchor;
      return true;
    },

    /** Shows zoom t at once and commits `delay` ms after the last update. */
    update(t: number, delay: number) {
      const page = surface.pageSize();
      if (!running || !page) return;
      running.target = t;
      const { tx, ty, scale } = gestureTransform(running.anchor, page, running.base, t, surface.dpr());
      surface.setTransform(`translate(${tx}px, ${ty}px) scale(${scale})`);
      stop(commitTimer);
      commitTimer = clock.setTimeout(gesture.commit, delay);
    },

    /** The target to commit, and where the page point under the anchor shall be seen. */
    retarget(t: number, anchorAt?: { cx: number; cy: number }) {
      if (!running) return;
      running.target = t;
      if (anchorAt) {
        running.anchor.cx = anchorAt.cx;
        running.anchor.cy = anchorAt.cy;
      }
    },

    commit() {
      stop(commitTimer);
      commitTimer = null;
      returnScrollbars();
      const ended = running;
      running = null;
      if (!ended) {
        surface.setTransform('');
        surface.setSliderOverride(null);
        return;
      }
      const committed = surface.scale();
      if (!zoomNeedsRedraw(committed, ended.target)) {
        surface.setTransform('');
        surface.setSliderOverride(null);
        rePlace(committed);
        return;
      }
      // The wrapper takes its new size before the transform comes off and the scroll moves,
      // all before the next paint: the page does not jump.
      surface.commitScale(ended.target);
      surface.setTransform('');
      rePlace(ended.target);
    },

    /** Commits a running gesture before another operation takes over the view. */
    settle() {
      if (running) gesture.commit();
    },

    /**
     * Ends a running gesture without drawing again, for a sheet about to be replaced: the view
     * it shows, as the view memory records it, or null when none runs.
     */
    endForRecord(): ViewMemoryValue | null {
      const ended = running;
      const page = surface.pageSize();
      if (!ended || !page) return null;
      running = null;
      stop(commitTimer);
      commitTimer = null;
      returnScrollbars();
      surface.setTransform('');
      surface.setSliderOverride(null);
      return gestureView(page, surface.scale(), ended, surface.dpr());
    },

    dispose() {
      stop(commitTimer);
      stop(scrollbarTimer);
      commitTimer = null;
      scrollbarTimer = null;
    },
  };
  return gesture;
}
