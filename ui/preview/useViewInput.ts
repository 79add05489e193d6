// The preview's pointer, wheel, pinch and scroll input: Ctrl+wheel and pinches drive the zoom
// gesture, drags pan or draw a marquee, and the user's own scrolling is recorded into the view
// memory. What each input does lives in the gesture and placement modules; this only listens.
import { useEffect, useRef, type RefObject } from 'react';
import type { ViewControlRefs } from './useViewControl';
import { clampZoom, COMMIT_DELAY, wheelZoom, zoomToSlider } from './viewMath';
import type { ViewPlacement } from './viewPlacement';
import type { ZoomGesture } from './zoomGesture';

type Drag =
  | { kind: 'pan'; x: number; y: number; left: number; top: number }
  | { kind: 'marquee'; x: number; y: number; boxX: number; boxY: number };

export interface ViewInput {
  refs: ViewControlRefs;
  gesture: ZoomGesture;
  placement: ViewPlacement;
  /** A document is shown: the viewport's listeners are attached. */
  active: boolean;
  /** A new sheet renews them. */
  sheetKey: unknown;
  setSliderOverride(position: number | null): void;
  marqueeMode: RefObject<boolean>;
  setMarqueeMode(on: boolean): void;
  setGrabbing(on: boolean): void;
  /** Zooms to the box between two window points; false when the box is too small. */
  marqueeZoom(x0: number, y0: number, x1: number, y1: number): boolean;
}

export function useViewInput(input: ViewInput) {
  const { refs, gesture, placement, active, sheetKey, setSliderOverride, setMarqueeMode, setGrabbing } = input;
  const beginGesture = gesture.begin;
  const updateGesture = gesture.update;
  const commit = gesture.commit;
  const marqueeModeRef = input.marqueeMode;
  const latest = useRef(input);
  latest.current = input;
  const drag = useRef<Drag | null>(null);
  const pinchStart = useRef(1);
  const recordFrame = useRef(0);
  const marqueeZoom = (x0: number, y0: number, x1: number, y1: number) => latest.current.marqueeZoom(x0, y0, x1, y1);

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

}
