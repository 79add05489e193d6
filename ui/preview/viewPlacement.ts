// The view memory's side of the view control: recording the view of a sheet, placing the
// next sheet from it, the snap to the lower-right corner, and the freeze that keeps the
// pane's own scrolling out of the memory. The viewport, the clock and the memory are passed
// in, so its moments run the same in a test.
import { placeView, recordView, scrollRange, type Size, type ViewMemoryValue } from './viewMath';

/** How long the pane's own scrolling (a placement, a snap, a gesture's start) is kept out of the memory. */
export const PROGRAMMATIC_FREEZE_MS = 300;

export interface PlacementSurface {
  viewport(): {
    scrollLeft: number;
    scrollTop: number;
    clientWidth: number;
    clientHeight: number;
    scrollWidth: number;
    scrollHeight: number;
  } | null;
  pageSize(): Size | null;
  /** The committed zoom. */
  scale(): number;
  now(): number;
  memory: { get(): ViewMemoryValue; set(value: ViewMemoryValue): void };
}

export type ViewPlacement = ReturnType<typeof createViewPlacement>;

export function createViewPlacement(surface: PlacementSurface) {
  let freezeUntil = 0;
  const placement = {
    /** Extended, never shortened. */
    freeze(ms: number) {
      freezeUntil = Math.max(freezeUntil, surface.now() + ms);
    },
    frozen: () => surface.now() < freezeUntil,

    /** Records the view; `shown` is the view a running gesture shows, when one runs. */
    record(shown?: ViewMemoryValue | null) {
      const viewport = surface.viewport();
      const page = surface.pageSize();
      if (!viewport || !page) return;
      surface.memory.set(shown ?? recordView(page, surface.scale(), viewport));
    },

    /** A scroll of the user's: recorded unless frozen, a gesture runs or no sheet is shown. */
    userScrolled(gestureRunning: boolean, sheetShown: boolean) {
      if (gestureRunning || placement.frozen() || !sheetShown) return;
      placement.record();
    },

    /** Scrolls a freshly drawn sheet to where the memory says. */
    place() {
      const viewport = surface.viewport();
      const page = surface.pageSize();
      if (!viewport || !page) return;
      placement.freeze(PROGRAMMATIC_FREEZE_MS);
      const { left, top } = placeView(surface.memory.get(), page, surface.scale(), {
        w: viewport.clientWidth,
        h: viewport.clientHeight,
      });
      viewport.scrollLeft = left;
      viewport.scrollTop = top;
    },

    /** The snap setting turned on: this sheet to its lower-right corner, and so the next ones. */
    snap() {
      const viewport = surface.viewport();
      const page = surface.pageSize();
      if (!viewport || !page) return;
      const s = surface.scale();
      placement.freeze(PROGRAMMATIC_FREEZE_MS);
      viewport.scrollLeft = scrollRange(page.w * s, viewport.clientWidth);
      viewport.scrollTop = scrollRange(page.h * s, viewport.clientHeight);
      surface.memory.set({ scale: s, x: { mode: 'end', frac: 1 }, y: { mode: 'end', frac: 1 } });
    },

    /** As far right and down as the viewport scrolls. */
    toLowerRight() {
      const viewport = surface.viewport();
      if (!viewport) return;
      viewport.scrollLeft = viewport.scrollWidth;
      viewport.scrollTop = viewport.scrollHeight;
    },
  };
  return placement;
}
