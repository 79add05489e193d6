// A toolbar that never draws over itself: when its items need more room than it has, they
// give up their labels a group at a time (level 1, 2, ...) and keep their icons, as toolkits
// do for overflow; with room again the labels come back.
import { useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { flushSync } from 'react-dom';

/**
 * The level to show next. `needed` holds the width the items took at each level tried since
 * they last changed; a level not tried yet is tried once, so the choice settles.
 */
export function nextFitLevel(level: number, needed: ReadonlyMap<number, number>, width: number, maxLevel: number): number {
  const here = needed.get(level);
  if (here !== undefined && here > width) return Math.min(level + 1, maxLevel);
  if (level > 0) {
    const below = needed.get(level - 1);
    if (below === undefined || below <= width) return level - 1;
  }
  return level;
}

/** The width the bar's items need: every item at its own width, `flexible` at its least. */
function neededWidth(bar: HTMLElement, flexible: HTMLElement, flexibleMin: number): number {
  const style = getComputedStyle(bar);
  const items = [...bar.children].filter((el) => {
    const s = getComputedStyle(el);
    return s.display !== 'none' && s.position !== 'absolute' && s.position !== 'fixed';
  });
  const gap = parseFloat(style.columnGap) || 0;
  let total = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight) + gap * Math.max(0, items.length - 1);
  for (const el of items) total += el === flexible ? flexibleMin : el.getBoundingClientRect().width;
  return Math.ceil(total);
}

/**
 * The shrink level for a bar whose items are given by `contentKey` (anything that changes
 * their widths); `flexible` is the item that takes the room left, down to `flexibleMin`.
 */
export function useToolbarFit(
  bar: RefObject<HTMLElement | null>,
  flexible: RefObject<HTMLElement | null>,
  flexibleMin: number,
  contentKey: string,
  maxLevel: number,
): number {
  const [level, setLevel] = useState(0);
  const [width, setWidth] = useState(0);
  const needed = useRef(new Map<number, number>());
  const measuredFor = useRef(contentKey);
  if (measuredFor.current !== contentKey) {
    measuredFor.current = contentKey;
    needed.current = new Map();
  }

  useLayoutEffect(() => {
    const element = bar.current;
    if (!element) return;
    // Drawn again before the resized frame is shown, so no frame shows the items overlapping.
    const watcher = new ResizeObserver(() => flushSync(() => setWidth(element.clientWidth)));
    watcher.observe(element);
    return () => watcher.disconnect();
  }, [bar]);

  // After a drawing that may have changed the items' widths or the bar's, before it is shown:
  // measured at this level, then moved if need be. Other drawings (a status change in a long
  // list) do not pay for a layout here.
  useLayoutEffect(() => {
    const element = bar.current;
    const rest = flexible.current;
    // Not laid out (hidden, or no layout engine): nothing to fit yet.
    if (!element || !rest || element.clientWidth === 0) return;
    needed.current.set(level, neededWidth(element, rest, flexibleMin));
    const next = nextFitLevel(level, needed.current, element.clientWidth, maxLevel);
    if (next !== level) setLevel(next);
  }, [bar, flexible, flexibleMin, contentKey, maxLevel, level, width]);

  return level;
}
