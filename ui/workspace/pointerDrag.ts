// One pointer drag over an element: the pointer is captured so moves outside the element
// still arrive, each move is handed on, and the release (or a cancel) ends it.

/** Follows the pointer `pointerId` pressed on `element` until it is released. */
export function pointerDrag(element: HTMLElement, pointerId: number, onMove: (event: PointerEvent) => void): void {
  try {
    element.setPointerCapture(pointerId);
  } catch {
    // Moves outside the element are then missed; the drag still works over it.
  }
  const end = () => {
    try {
      element.releasePointerCapture(pointerId);
    } catch {
      // Already released.
    }
    element.removeEventListener('pointermove', onMove);
    element.removeEventListener('pointerup', end);
    element.removeEventListener('pointercancel', end);
  };
  element.addEventListener('pointermove', onMove);
  element.addEventListener('pointerup', end);
  element.addEventListener('pointercancel', end);
}
