// The split area's height as drawn, the top area's height shown in it, and the divider drag
// that sets it.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { pointerDrag } from './pointerDrag';
import { dragHeight, shownTopHeight, upperLimit } from './splitLayout';
import type { WorkspaceStore } from './workspaceState';

/** `present` says whether the split area is drawn (the list is not empty). */
export function useSplitDivider(view: WorkspaceStore, setDraggedHeight: (height: number) => void, present: boolean) {
  const splitRef = useRef<HTMLDivElement | null>(null);
  // Measured, so the top area gives way before the preview does.
  const [splitHeight, setSplitHeight] = useState<number | null>(null);
  useEffect(() => {
    const area = splitRef.current;
    if (!area) {
      setSplitHeight(null);
      return;
    }
    setSplitHeight(area.clientHeight);
    const watcher = new ResizeObserver(() => setSplitHeight(area.clientHeight));
    watcher.observe(area);
    return () => watcher.disconnect();
  }, [present]);

  /** L at this moment. */
  const limitNow = useCallback(
    () => upperLimit(splitRef.current ? splitRef.current.clientHeight : null, window.innerHeight),
    [],
  );

  const startDividerDrag = useCallback(
    (event: ReactPointerEvent<HTMLDivElement>) => {
      event.preventDefault();
      const startY = event.clientY;
      const limit = limitNow();
      // From the height the user sees, which may be less than the stored one in a short window.
      const startHeight = shownTopHeight(view.getState().topHeight, splitRef.current?.clientHeight ?? null);
      setDraggedHeight(startHeight);
      pointerDrag(event.currentTarget, event.pointerId, (e) => setDraggedHeight(dragHeight(startHeight, e.clientY - startY, limit)));
    },
    [view, setDraggedHeight, limitNow],
  );

  return { splitRef, splitHeight, limitNow, startDividerDrag };
}
