// The preview's view control wired to the pane: the zoom gesture (a plain module) driven by
// the buttons, keys, slider, wheel, pinch and marquee, panning by drag and keys, and the view
// memory recorded from the user's scrolling and placed on each new sheet.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { flushSync } from 'react-dom';
import { ViewMemory } from './viewMemory';
import {
  clampZoom,
  COMMIT_DELAY,
  fitPageZoom,
  fitWidthZoom,
  MARQUEE_MIN,
  marqueeFactor,
  wheelZoom,
  zoomToSlider,
  ZOOM_STEP_IN,
  ZOOM_STEP_OUT,
  type Size,
} from './viewMath';
import { createViewPlacement, type ViewPlacement } from './viewPlacement';
import { createZoomGesture, type ZoomGesture } from './zoomGesture';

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

export function useViewControl(refs: ViewControlRefs, setScale: (scale: number) => void, active: boolean, sheetKey: unknown) {
  const [sliderOverride, setSliderOverride] = useState<number | null>(null);
  const [marqueeMode, setMarqueeModeState] = useState(false);
  const [grabbing, setGrabbing] = useState(false);
  const marqueeModeRef = useRef(false);
  const drag = useRef<Drag | null>(null);
  const pinchStart = useRef(1);
  const recordFrame = useRef(0);
  const setScaleRef = useRef(setScale);
  setScaleRef.current = setScale;

  const setMarqueeMode = useCallback((on: boolean) => {
    marqueeModeRef.current = on;
    setMarqueeModeState(on);
  }, []);

  // The view memory's side, on the pane's own viewport.
  const placementRef = useRef<ViewPlacement | null>(null);
  if (!placementRef.current) {
    placementRef.current = createViewPlacement({
      viewport: () => refs.viewport.current,
      pageSize: () => refs.pageSize.current,
      scale: () => refs.scale.current,
      now: () => performance.now(),
      memory: ViewMemory,
    });
  }
  const placement = placementRef.current;
  /** Keeps the pane's own scrolling out of the view memory. */
  const freeze = placement.freeze;

  // One gesture for the life of the pane, on the pane's own elements.
  const gestureRef = useRef<ZoomGesture | null>(null);
  if (!gestureRef.current) {
    gestureRef.current = createZoomGesture({
      viewport: () => refs.viewport.current,
      setTransform: (transform) => {
        const wrapper = refs.wrapper.current;
        if (!wrapper) return false;
        wrapper.style.transform = transform;
        return true;
      },
      setScrollbarsHidden: (hidden) => {
        const viewport = refs.viewport.current;
        if (!viewport) return;
        if (hidden) viewport.dataset.scrollbars = 'hidden';
        else delete viewport.dataset.scrollbars;
      },
      pageSize: () => refs.pageSize.current,
      scale: () => refs.scale.current,
      commitScale: (z) => {
        refs.scale.current = z;
        flushSync(() => {
          setScaleRef.current(z);
          setSliderOverride(null);
        });
      },
      setSliderOverride,
      freeze: (ms) => freeze(ms),
      dpr,
      clock: { setTimeout: (run, ms) => setTimeout(run, ms), clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) },
    });
  }
  const gesture = gestureRef.current;
  const commit = gesture.commit;
  const beginGesture = gesture.begin;
  const updateGesture = gesture.update;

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
      if (!beginGesture(c.x, c.y)) return;
      gesture.retarget(clampZoom(value(gesture.base()!, page, viewport)));
      commit();
    },
    [],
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
      if (!gesture.running()) {
        const c = centre();
        if (!c || !beginGesture(c.x, c.y)) return;
      }
      updateGesture(zoom, COMMIT_DELAY.slider);
    },
    [],
  );

  const sliderRelease = useCallback(() => gesture.settle(), []);

  const marqueeZoom = (x0: number, y0: number, x1: number, y1: number): boolean => {
    const width = Math.abs(x1 - x0);
    const height = Math.abs(y1 - y0);
    const viewport = refs.viewport.current;
    if (!viewport || width < MARQUEE_MIN || height < MARQUEE_MIN) return false;
    if (!beginGesture((x0 + x1) / 2, (y0 + y1) / 2)) return false;
    const anchor = gesture.anchor()!;
    const factor = marqueeFactor(width, height, anchor.vw, anchor.vh)!;
    gesture.retarget(clampZoom(gesture.base()! * factor), { cx: anchor.vw / 2, cy: anchor.vh / 2 });
    commit();
    return true;
  };

  const panBy = useCallback(
    (dx: number, dy: number) => {
      gesture.settle();
      refs.viewport.current?.scrollBy({ left: dx, top: dy });
    },
    [],
  );

  const toggleMarquee = useCallback(() => setMarqueeMode(!marqueeModeRef.current), [setMarqueeMode]);

  /** Commits a running gesture before another operation takes over the view. */
  const settle = useCallback(() => gesture.settle(), []);

  const snapLowerRight = placement.snap;
  /**
   * Records the view for the next sheet. A gesture still running ends here, and what it shows
   * is recorded: during it the viewport stands at (0, 0) and the page moves by a transform.
   */
  const recordIntoMemory = useCallback(() => placement.record(gesture.endForRecord()), []);
  const placeFromMemory = placement.place;
  const scrollToLowerRight = placement.toLowerRight;

  // Ctrl+wheel (and trackpad pinches the web view delivers that way) anywhere over the viewport.
  useEffect(() => {
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey && !event.metaKey) return;
      const viewport = refs.viewport.current;
      if (!viewport || !(event.target instanceof Node) || !viewport.contains(event.target)) return;
      event.preventDefault();
      if (!gesture.running() && !beginGesture(event.clientX, event.clientY)) return;
      const t = wheelZoom(gesture.target()!, event.deltaY);
      setSliderOverride(zoomToSlider(t));
      updateGesture(t, COMMIT_DELAY.wheel);
    };
    window.addEventListener('wheel', onWheel, { passive: false });
    return () => window.removeEventListener('wheel', onWheel);
  }, []);

  // Pointer, pinch and scroll listening on the viewport while a document is shown.
  useEffect(() => {
    const viewport = refs.viewport.current;
    if (!active || !viewport) return;

    const onScroll = () => {
      if (recordFrame.current) return;
      recordFrame.current = requestAnimationFrame(() => {
        recordFrame.current = 0;
        placement.userScrolled(gesture.running(), !!refs.pageSize.current && refs.shown.current);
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
      if (!gesture.running()) return;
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
      gesture.settle();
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
  }, [active, sheetKey]);

  useEffect(() => () => gesture.dispose(), []);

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
