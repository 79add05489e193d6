// Where a line's tooltip goes: above the line, else below it, kept 4 px inside the bounds.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export const TOOLTIP_GAP = 6;
export const TOOLTIP_INSET = 4;

/** The bounds element's box cut to the window; the window itself without one. */
export function tooltipBounds(bounds: Box | null, windowWidth: number, windowHeight: number): Box {
  if (!bounds) return { left: 0, top: 0, right: windowWidth, bottom: windowHeight };
  return {
    left: Math.max(0, bounds.left),
    top: Math.max(0, bounds.top),
    right: Math.min(windowWidth, bounds.right),
    bottom: Math.min(windowHeight, bounds.bottom),
  };
}

export function tooltipMaxWidth(bounds: Box): number {
  return Math.max(40, Math.min(320, bounds.right - bounds.left - 8));
}

export function placeTooltip(
  anchor: Box,
  size: { width: number; height: number },
  bounds: Box,
): { left: number; top: number } {
  let top = anchor.top - size.height - TOOLTIP_GAP;
  if (top < bounds.top + TOOLTIP_INSET) top = anchor.bottom + TOOLTIP_GAP;
  if (top + size.height > bounds.bottom - TOOLTIP_INSET) {
    top = Math.max(bounds.top + TOOLTIP_INSET, bounds.bottom - TOOLTIP_INSET - size.height);
  }
  const left = Math.max(bounds.left + TOOLTIP_INSET, Math.min(anchor.left, bounds.right - TOOLTIP_INSET - size.width));
  return { left, top };
}
