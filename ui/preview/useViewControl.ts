// The preview's view control wired to the pane: the operations its buttons and keys call
// (zoom steps, fits, actual size, the slider, marquee mode, pans), on the zoom gesture and the
// view placement, both plain modules; the pointer, wheel and scroll input is useViewInput's.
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
  ZOOM_STEP_IN,
  ZOOM_STEP_OUT,
  type Size,
} from './viewMath';
import { createViewPlacement, type ViewPlacement } from './viewPlacement';
import { useViewInput } from './useViewInput';
import { createZoomGesture, type ZoomGesture } from './zoomGesture';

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

  useViewInput({ refs, gesture, placement, active, sheetKey, setSliderOverride, marqueeMode: marqueeModeRef, setMarqueeMode, setGrabbing, marqueeZoom });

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
