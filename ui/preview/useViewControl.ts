// Zoom gestures, fits, marquee zoom, panning and the view memory of the preview. A gesture is
// shown at once by moving and scaling the drawn page; the committed zoom, which makes the page
// draw again, changes only when the gesture comes to rest.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { flushSync } from 'react-dom';
import { ViewMemory } from './viewMemory';
import {
  anchoredScroll,
  clampZoom,
  COMMIT_DELAY,
  fitPageZoom,
  fitWidthZoom,
  gestureTransform,
  gestureView,
  MARQUEE_MIN,
  marqueeFactor,
  placeView,
  recordView,
  scrollRange,
  wheelZoom,
  zoomAnchor,
  zoomNeedsRedraw,
  zoomToSlider,
  ZOOM_STEP_IN,
  ZOOM_STEP_OUT,
  type Size,
  type ZoomAnchor,
} from './viewMath';

export const SCROLLBAR_RETURN_MS = 250;
export const PROGRAMMATIC_FREEZE_MS = 300;

interface Gesture {
  base: number;
  target: number;
  anchor: ZoomAnchor;
}

type Drag =
  | { kind: 'pan'; x: number; y: number; left: number; top: number }
  | { kind: 'marquee'; x: number; y: number; boxX: number; boxY: number };

export interface ViewControlRefs {
  viewport: RefObject<HTMLDivElement | null>;
  wrapper: RefObject<HTMLDivElement | null>;
  marqueeBox: RefObject<HTMLDivElement | null>;
  /** Page size at zoom 1 of the page shown, null before its first render. */
  pageSize: RefObject<Size | null>;
  /** The committed zoom. */
  scale: RefObject<number>;
  shown: RefObject<boolean>;
}

function dpr(): number {
  return window.devicePixelRatio || 1;
}

function scrollStateOf(viewport: HTMLElement) {
  return {
    scrollLeft: viewport.scrollLeft,
    scrollTop: viewport.scrollTop,
    clientWidth: viewport.clientWidth,
    clientHeight: viewport.clientHeight,
  };
}

export function useViewControl(refs: ViewControlRefs, setScale: (scale: number) => void, active: boolean, sheetKey: unknown) {
  const [sliderOverride, setSliderOverride] = useState<number | null>(null);
  const [marqueeMode, setMarqueeModeState] = useState(false);
  const [grabbing, setGrabbing] = useState(false);
  const marqueeModeRef = useRef(false);
  const gesture = useRef<Gesture | null>(null);
  const lastAnchor = useRef<ZoomAnchor | null>(null);
  const commitTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const scrollbarTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const freezeUntil = useRef(0);
  const drag = useRef<Drag | null>(null);
  const pinchStart = useRef(1);
  const recordFrame = useRef(0);

  const setMarqueeMode = useCallback((on: boolean) => {
    marqueeModeRef.current = on;
    setMarqueeModeState(on);
  }, []);

  /** Keeps the pane's own scrolling out of the view memory; extended, never shortened. */
  const freeze = useCallback((ms: number) => {
    freezeUntil.current = Math.max(freezeUntil.current, performance.now() + ms);
  }, []);

  const setScrollbarsHidden = (hidden: boolean) => {
    const viewport = refs.viewport.current;
    if (!viewport) return;
    if (hidden) viewport.dataset.scrollbars = 'hidden';
    else delete viewport.dataset.scrollbars;
  };

  const clearTransform = () => {
    const wrapper = refs.wrapper.current;
    if (wrapper) wrapper.style.transform = '';
  };

  const rePlace = (z: number) => {
    const viewport = refs.viewport.current;
    const page = refs.pageSize.current;
    const anchor = lastAnchor.current;
    if (!viewport || !page || !anchor) return;
    freeze(PROGRAMMATIC_FREEZE_MS);
    const { left, top } = anchoredScroll(anchor, page, z, dpr());
    viewport.scrollLeft = left;
    viewport.scrollTop = top;
  };

  const commit = useCallback(() => {
    clearTimeout(commitTimer.current);
    commitTimer.current = undefined;
    clearTimeout(scrollbarTimer.current);
    scrollbarTimer.current = setTimeout(() => setScrollbarsHidden(false), SCROLLBAR_RETURN_MS);
    const running = gesture.current;
    if (!running) {
      clearTransform();
      setSliderOverride(null);
      return;
    }
    gesture.current = null;
    const committed = refs.scale.current;
    if (!zoomNeedsRedraw(committed, running.target)) {
      clearTransform();
      setSliderOverride(null);
      rePlace(committed);
      return;
    }
    // The wrapper takes its new size in this same task, so the transform comes off and the
    // scroll moves before the next paint: the page does not jump.
    refs.scale.current = running.target;
    flushSync(() => {
      setScale(running.target);
      setSliderOverride(null);
    });
    clearTransform();
    rePlace(running.target);
  }, [setScale]);

  const beginGesture = useCallback(
    (clientX: number, clientY: number): boolean => {
      if (gesture.current) commit();
      const viewport = refs.viewport.current;
      const wrapper = refs.wrapper.current;
      const page = refs.pageSize.current;
      if (!viewport || !wrapper || !page) return false;
      clearTimeout(scrollbarTimer.current);
      setScrollbarsHidden(true);
      const rect = viewport.getBoundingClientRect();
      const s = refs.scale.current;
      const scroll = scrollStateOf(viewport);
      const anchor = zoomAnchor(page, s, scroll, clientX - rect.left, clientY - rect.top);
      freeze(PROGRAMMATIC_FREEZE_MS);
      viewport.scrollLeft = 0;
      viewport.scrollTop = 0;
      wrapper.style.transform = `translate(${-scroll.scrollLeft}px, ${-scroll.scrollTop}px) scale(1)`;
      gesture.current = { base: s, target: s, anchor };
      lastAnchor.current = anchor;
      return true;
    },
    [commit, freeze],
  );

  const updateGesture = useCallback(
    (t: number, delay: number) => {
      const running = gesture.current;
      const wrapper = refs.wrapper.current;
      const page = refs.pageSize.current;
      if (!running || !wrapper || !page) return;
      running.target = t;
      const { tx, ty, scale } = gestureTransform(running.anchor, page, running.base, t, dpr());
      wrapper.style.transform = `translate(${tx}px, ${ty}px) scale(${scale})`;
      clearTimeout(commitTimer.current);
      commitTimer.current = setTimeout(commit, delay);
    },
    [commit],
  );

  const centre = () => {
    const rect = refs.viewport.current?.getBoundingClientRect();
    return rect ? { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 } : null;
  };

  /** Zoom about the viewport's centre and commit at once; the value may depend on the view. */
  const zoomAboutCentre = useCallback(
    (value: (committed: number, page: Size, viewport: HTMLElement) => number) => {
      const c = centre();
      const page = refs.pageSize.current;
      const viewport = refs.viewport.current;
      if (!c || !page || !viewport) return;
      if (!beginGesture(c.x, c.y) || !gesture.current) return;
      gesture.current.target = clampZoom(value(gesture.current.base, page, viewport));
      commit();
    },
    [beginGesture, commit],
  );

  const zoomIn = useCallback(() => zoomAboutCentre((s) => s * ZOOM_STEP_IN), [zoomAboutCentre]);
  const zoomOut = useCallback(() => zoomAboutCentre((s) => s * ZOOM_STEP_OUT), [zoomAboutCentre]);
  const actualSize = useCallback(() => zoomAboutCentre(() => 1), [zoomAboutCentre]);
  const fitWidth = useCallback(
    () => zoomAboutCentre((_, page, viewport) => fitWidthZoom(page, viewport.clientWidth)),
    [zoomAboutCentre],
  );
  const fitPage = useCallback(
    () => zoomAboutCentre((_, page, viewport) => fitPageZoom(page, viewport.clientWidth, viewport.clientHeight)),
    [zoomAboutCentre],
  );

  const sliderChange = useCallback(
    (position: number, zoom: number) => {
      setSliderOverride(position);
      if (!gesture.current) {
        const c = centre();
        if (!c || !beginGesture(c.x, c.y)) return;
      }
      updateGesture(zoom, COMMIT_DELAY.slider);
    },
    [beginGesture, updateGesture],
  );

  const sliderRelease = useCallback(() => {
    if (gesture.current) commit();
  }, [commit]);

  const marqueeZoom = (x0: number, y0: number, x1: number, y1: number): boolean => {
    const width = Math.abs(x1 - x0);
    const height = Math.abs(y1 - y0);
    const viewport = refs.viewport.current;
    if (!viewport || width < MARQUEE_MIN || height < MARQUEE_MIN) return false;
    if (!beginGesture((x0 + x1) / 2, (y0 + y1) / 2) || !gesture.current) return false;
    const running = gesture.current;
    const factor = marqueeFactor(width, height, running.anchor.vw, running.anchor.vh)!;
    running.anchor.cx = running.anchor.vw / 2;
    running.anchor.cy = running.anchor.vh / 2;
    running.target = clampZoom(running.base * factor);
    commit();
    return true;
  };

  const panBy = useCallback(
    (dx: number, dy: number) => {
      if (gesture.current) commit();
      refs.viewport.current?.scrollBy({ left: dx, top: dy });
    },
    [commit],
  );

  const toggleMarquee = useCallback(() => setMarqueeMode(!marqueeModeRef.current), [setMarqueeMode]);

  /** Commits a running gesture before another operation takes over the view. */
  const settle = useCallback(() => {
    if (gesture.current) commit();
  }, [commit]);

  const snapLowerRight = useCallback(() => {
    const viewport = refs.viewport.current;
    const page = refs.pageSize.current;
    if (!viewport || !page) return;
    const s = refs.scale.current;
    freeze(PROGRAMMATIC_FREEZE_MS);
    viewport.scrollLeft = scrollRange(page.w * s, viewport.clientWidth);
    viewport.scrollTop = scrollRange(page.h * s, viewport.clientHeight);
    ViewMemory.set({ scale: s, x: { mode: 'end', frac: 1 }, y: { mode: 'end', frac: 1 } });
  }, [freeze]);

  /**
   * Records the view for the next sheet. A gesture still running ends here, and what it shows
   * is recorded: during it the viewport stands at (0, 0) and the page moves by a transform.
   */
  const recordIntoMemory = useCallback(() => {
    const viewport = refs.viewport.current;
    const page = refs.pageSize.current;
    if (!viewport || !page) return;
    const running = gesture.current;
    if (!running) {
      ViewMemory.set(recordView(page, refs.scale.current, scrollStateOf(viewport)));
      return;
    }
    gesture.current = null;
    clearTimeout(commitTimer.current);
    commitTimer.current = undefined;
    clearTimeout(scrollbarTimer.current);
    scrollbarTimer.current = setTimeout(() => setScrollbarsHidden(false), SCROLLBAR_RETURN_MS);
    clearTransform();
    setSliderOverride(null);
    ViewMemory.set(gestureView(page, refs.scale.current, running, dpr()));
  }, []);

  /** Scrolls a freshly drawn sheet to where the memory says. */
  const placeFromMemory = useCallback(() => {
    const viewport = refs.viewport.current;
    const page = refs.pageSize.current;
    if (!viewport || !page) return;
    freeze(PROGRAMMATIC_FREEZE_MS);
    const { left, top } = placeView(ViewMemory.get(), page, refs.scale.current, {
      w: viewport.clientWidth,
      h: viewport.clientHeight,
    });
    viewport.scrollLeft = left;
    viewport.scrollTop = top;
  }, [freeze]);

  const scrollToLowerRight = useCallback(() => {
    const viewport = refs.viewport.current;
    if (!viewport) return;
    viewport.scrollLeft = viewport.scrollWidth;
    viewport.scrollTop = viewport.scrollHeight;
  }, []);

  // Ctrl+wheel (and trackpad pinches the web view delivers that way) anywhere over the viewport.
  useEffect(() => {
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey && !event.metaKey) return;
      const viewport = refs.viewport.current;
      if (!viewport || !(event.target instanceof Node) || !viewport.contains(event.target)) return;
      event.preventDefault();
      if (!gesture.current && !beginGesture(event.clientX, event.clientY)) return;
      const t = wheelZoom(gesture.current!.target, event.deltaY);
      setSliderOverride(zoomToSlider(t));
      updateGesture(t, COMMIT_DELAY.wheel);
    };
    window.addEventListener('wheel', onWheel, { passive: false });
    return () => window.removeEventListener('wheel', onWheel);
  }, [beginGesture, updateGesture]);

  // Pointer, pinch and scroll listening on the viewport while a document is shown.
  useEffect(() => {
    const viewport = refs.viewport.current;
    if (!active || !viewport) return;

    const onScroll = () => {
      if (recordFrame.current) return;
      recordFrame.current = requestAnimationFrame(() => {
        recordFrame.current = 0;
        if (gesture.current || performance.now() < freezeUntil.current) return;
        if (refs.pageSize.current && refs.shown.current) recordIntoMemory();
      });
    };

    type PinchEvent = Event & { scale: number; clientX: number; clientY: number };
    const onGestureStart = (event: Event) => {
      const pinch = event as PinchEvent;
      event.preventDefault();
      pinchStart.current = refs.scale.current;
      beginGesture(pinch.clientX, pinch.clientY);
    };
    const onGestureChange = (event: Event) => {
      if (!gesture.current) return;
      event.preventDefault();
      const t = clampZoom(pinchStart.current * (event as PinchEvent).scale);
      setSliderOverride(zoomToSlider(t));
      updateGesture(t, COMMIT_DELAY.pinch);
    };
    const onGestureEnd = (event: Event) => {
      event.preventDefault();
      commit();
    };

    const contentPoint = (x: number, y: number) => {
      const rect = viewport.getBoundingClientRect();
      return { x: x - rect.left + viewport.scrollLeft, y: y - rect.top + viewport.scrollTop };
    };
    const showBox = (x0: number, y0: number, x1: number, y1: number) => {
      const box = refs.marqueeBox.current;
      if (!box) return;
      box.style.display = 'block';
      box.style.left = `${Math.min(x0, x1)}px`;
      box.style.top = `${Math.min(y0, y1)}px`;
      box.style.width = `${Math.abs(x1 - x0)}px`;
      box.style.height = `${Math.abs(y1 - y0)}px`;
    };
    const onPointerMove = (event: PointerEvent) => {
      const current = drag.current;
      if (!current) return;
      if (current.kind === 'pan') {
        viewport.scrollLeft = current.left - (event.clientX - current.x);
        viewport.scrollTop = current.top - (event.clientY - current.y);
      } else {
        const p = contentPoint(event.clientX, event.clientY);
        showBox(current.boxX, current.boxY, p.x, p.y);
      }
    };
    const onPointerUp = (event: PointerEvent) => {
      const current = drag.current;
      if (!current) return;
      drag.current = null;
      window.removeEventListener('pointermove', onPointerMove);
      window.removeEventListener('pointerup', onPointerUp);
      if (current.kind === 'pan') {
        setGrabbing(false);
        return;
      }
      if (refs.marqueeBox.current) refs.marqueeBox.current.style.display = 'none';
      if (marqueeZoom(current.x, current.y, event.clientX, event.clientY) && marqueeModeRef.current) setMarqueeMode(false);
    };
    const onPointerDown = (event: PointerEvent) => {
      if (event.button !== 0) return;
      if (event.target instanceof Element && event.target.closest('[data-no-pan]')) return;
      if (gesture.current) commit();
      if (marqueeModeRef.current || event.shiftKey) {
        const p = contentPoint(event.clientX, event.clientY);
        drag.current = { kind: 'marquee', x: event.clientX, y: event.clientY, boxX: p.x, boxY: p.y };
        showBox(p.x, p.y, p.x, p.y);
      } else {
        drag.current = {
          kind: 'pan',
          x: event.clientX,
          y: event.clientY,
          left: viewport.scrollLeft,
          top: viewport.scrollTop,
        };
        setGrabbing(true);
      }
      // No text selection or image drag while the pointer moves the view.
      event.preventDefault();
      viewport.focus({ preventScroll: true });
      window.addEventListener('pointermove', onPointerMove);
      window.addEventListener('pointerup', onPointerUp);
    };

    viewport.addEventListener('scroll', onScroll, { passive: true });
    viewport.addEventListener('gesturestart', onGestureStart);
    viewport.addEventListener('gesturechange', onGestureChange);
    viewport.addEventListener('gestureend', onGestureEnd);
    viewport.addEventListener('pointerdown', onPointerDown);
    return () => {
      viewport.removeEventListener('scroll', onScroll);
      viewport.removeEventListener('gesturestart', onGestureStart);
      viewport.removeEventListener('gesturechange', onGestureChange);
      viewport.removeEventListener('gestureend', onGestureEnd);
      viewport.removeEventListener('pointerdown', onPointerDown);
      window.removeEventListener('pointermove', onPointerMove);
      window.removeEventListener('pointerup', onPointerUp);
      cancelAnimationFrame(recordFrame.current);
      recordFrame.current = 0;
      if (drag.current?.kind === 'pan') setGrabbing(false);
      drag.current = null;
    };
  }, [active, sheetKey, beginGesture, updateGesture, commit]);

  useEffect(
    () => () => {
      clearTimeout(commitTimer.current);
      clearTimeout(scrollbarTimer.current);
    },
    [],
  );

  return {
    sliderOverride,
    marqueeMode,
    grabbing,
    zoomIn,
    zoomOut,
    actualSize,
    fitWidth,
    fitPage,
    toggleMarquee,
    panBy,
    settle,
    sliderChange,
    sliderRelease,
    snapLowerRight,
    recordIntoMemory,
    placeFromMemory,
    scrollToLowerRight,
    freeze,
  };
}
