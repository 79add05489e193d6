import type { CSSProperties, MouseEvent } from 'react';
import { errorText } from './bridge';
import { isInShell, isMacShell } from './environment';
import { loadBinding } from './loadBinding';
import type { ResizeDirection } from './bindings/window';

interface Strip {
  direction: ResizeDirection;
  style: CSSProperties;
}

// Edges first, corners after them: at the same stacking level the later corner squares lie
// above the edge strips where they overlap, so the last pixels before a corner resize
// diagonally.
export const RESIZE_STRIPS: readonly Strip[] = [
  { direction: 'North', style: { top: 0, left: 8, right: 8, height: 4, cursor: 'ns-resize' } },
  { direction: 'South', style: { bottom: 0, left: 8, right: 8, height: 4, cursor: 'ns-resize' } },
  { direction: 'West', style: { top: 8, bottom: 8, left: 0, width: 4, cursor: 'ew-resize' } },
  { direction: 'East', style: { top: 8, bottom: 8, right: 0, width: 4, cursor: 'ew-resize' } },
  { direction: 'NorthWest', style: { top: 0, left: 0, width: 9, height: 9, cursor: 'nwse-resize' } },
  { direction: 'NorthEast', style: { top: 0, right: 0, width: 9, height: 9, cursor: 'nesw-resize' } },
  { direction: 'SouthWest', style: { bottom: 0, left: 0, width: 9, height: 9, cursor: 'nesw-resize' } },
  { direction: 'SouthEast', style: { bottom: 0, right: 0, width: 9, height: 9, cursor: 'nwse-resize' } },
];

const STRIP_BASE: CSSProperties = { position: 'fixed', zIndex: 99999, background: 'transparent' };

function startResize(event: MouseEvent, direction: ResizeDirection): void {
  if (event.button !== 0) return;
  event.preventDefault();
  loadBinding('window')
    .then(({ getCurrentWindow }) => getCurrentWindow().startResizeDragging(direction))
    .catch((err) => console.error('Window resize failed:', errorText(err)));
}

/** The window's own resize strips along its edges; the Mac shell keeps the system's. */
export function ResizeHandles() {
  if (!isInShell() || isMacShell()) return null;
  return (
    <>
      {RESIZE_STRIPS.map(({ direction, style }) => (
        <div
          key={direction}
          data-resize-direction={direction}
          style={{ ...STRIP_BASE, ...style }}
          onMouseDown={(event) => startResize(event, direction)}
        />
      ))}
    </>
  );
}
