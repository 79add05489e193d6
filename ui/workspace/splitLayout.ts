// Sizing rules of the split area: how tall the top area (table and rules rail) may be, and
// what the divider, the rail and the rail's own growth do to it. Plain numbers in and out.

/** The top area is raised to at least this while the rules rail is open. */
export const RAIL_TOP_HEIGHT = 360;
export const DIVIDER_MIN = 140;
/** The divider can always reach this, even when the split area is too short for it. */
export const DIVIDER_FLOOR_MAX = 160;
export const BOTTOM_MIN_HEIGHT = 180;
/** The divider strip plus the bottom area's lower margin. */
const SPLIT_CHROME = 20;
/** What the toolbar, banners and divider take when the split area is not present. */
const WINDOW_CHROME = 320;

/**
 * L: the upper limit of dragging and growing. The split area's inner height less what the
 * divider and the bottom area need, or an estimate from the window when it is not shown.
 */
export function upperLimit(splitAreaHeight: number | null, windowHeight: number): number {
  if (splitAreaHeight === null) return windowHeight - WINDOW_CHROME;
  return splitAreaHeight - BOTTOM_MIN_HEIGHT - SPLIT_CHROME;
}

/** `topHeight` while the divider is dragged `dy` pixels from where it was pressed. */
export function dragHeight(startHeight: number, dy: number, limit: number): number {
  return Math.min(Math.max(startHeight + dy, DIVIDER_MIN), Math.max(DIVIDER_FLOOR_MAX, limit));
}

/** The rules rail grows the top area by what its content overflows, up to L; it never shrinks it. */
export function grownHeight(topHeight: number, extra: number, limit: number): number {
  return Math.min(topHeight + extra, Math.max(topHeight, limit));
}

export function railOpenHeight(topHeight: number): number {
  return Math.max(topHeight, RAIL_TOP_HEIGHT);
}

/**
 * The height the top area is drawn at. The stored height may be above what the split area
 * can give (a smaller window, the rail's raise, the divider's 160 px floor); drawing it
 * would squeeze the preview below its minimum, so the top gives way instead. The stored
 * value is kept, so a window made taller again gets its old layout back.
 */
export function shownTopHeight(topHeight: number, splitAreaHeight: number | null): number {
  if (splitAreaHeight === null) return topHeight;
  return Math.max(0, Math.min(topHeight, upperLimit(splitAreaHeight, 0)));
}
