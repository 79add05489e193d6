// Moving a pill inside the format editor by dragging it: a press that travels 5 px becomes
// a drag with a floating copy under the pointer and a bar where the pill would land.
import { caretFromPoint, type CaretPoint } from './caretFromPoint';
import { dropPositionAt, insertionReference, positionX } from './formatEditorDom';
import { dragHasBegun } from './templateTokens';

export interface PillDragOptions {
  box: HTMLElement;
  pill: HTMLElement;
  event: PointerEvent;
  indicatorClass: string;
  /** Called after the pill has been moved; the caller reads the value back. */
  onMoved(pill: HTMLElement): void;
}

// Copied onto the floating copy so it looks like the pill while living outside the box.
const COPIED_STYLES = [
  'font-family',
  'font-size',
  'font-weight',
  'line-height',
  'color',
  'background-color',
  'border-radius',
  'padding-top',
  'padding-right',
  'padding-bottom',
  'padding-left',
  'display',
  'align-items',
  'vertical-align',
  'white-space',
  'box-sizing',
] as const;

function floatingCopy(pill: HTMLElement): HTMLElement {
  const copy = pill.cloneNode(true) as HTMLElement;
  copy.querySelector('[data-remove]')?.remove();
  copy.removeAttribute('data-token');
  copy.setAttribute('data-drag-ghost', '');
  const computed = getComputedStyle(pill);
  for (const name of COPIED_STYLES) copy.style.setProperty(name, computed.getPropertyValue(name));
  Object.assign(copy.style, {
    position: 'fixed',
    left: '0px',
    top: '0px',
    margin: '0',
    opacity: '0.8',
    pointerEvents: 'none',
    zIndex: '1000000',
  });
  return copy;
}

const inside = (rect: DOMRect, x: number, y: number) => x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;

/** Starts the gesture; returns a function that ends it early (the editor going away). */
export function startPillDrag({ box, pill, event, indicatorClass, onMoved }: PillDragOptions): () => void {
  const pointerId = event.pointerId;
  const pressX = event.clientX;
  const pressY = event.clientY;
  const pillRect = pill.getBoundingClientRect();
  const grabX = pressX - pillRect.left;
  const grabY = pressY - pillRect.top;
  let begun = false;
  let ghost: HTMLElement | null = null;
  let indicator: HTMLElement | null = null;
  let drop: CaretPoint | null = null;
  let userSelect = '';

  const dropAt = (x: number, y: number) => dropPositionAt(box, caretFromPoint(x, y), x, indicator);

  const showIndicator = (position: CaretPoint) => {
    if (!indicator) {
      indicator = document.createElement('span');
      indicator.contentEditable = 'false';
      indicator.setAttribute('data-drop-indicator', '');
      indicator.className = indicatorClass;
    }
    if (indicator.parentNode !== box) box.append(indicator);
    const left = positionX(box, position) - box.getBoundingClientRect().left + box.scrollLeft;
    indicator.style.left = `${Math.round(left)}px`;
  };

  const begin = () => {
    begun = true;
    pill.style.opacity = '0.4';
    userSelect = box.style.userSelect;
    box.style.userSelect = 'none';
    window.getSelection()?.removeAllRanges();
    ghost = floatingCopy(pill);
    document.body.append(ghost);
  };

  const onMove = (e: PointerEvent) => {
    if (e.pointerId !== pointerId) return;
    if (!begun) {
      if (!dragHasBegun(e.clientX - pressX, e.clientY - pressY)) return;
      begin();
    }
    ghost!.style.left = `${e.clientX - grabX}px`;
    ghost!.style.top = `${e.clientY - grabY}px`;
    if (!inside(box.getBoundingClientRect(), e.clientX, e.clientY)) {
      drop = null;
      indicator?.remove();
      return;
    }
    drop = dropAt(e.clientX, e.clientY);
    showIndicator(drop);
  };

  const end = () => {
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', onUp);
    window.removeEventListener('pointercancel', onCancel);
    window.removeEventListener('keydown', onKey, true);
    pill.style.opacity = '';
    if (begun) box.style.userSelect = userSelect;
    ghost?.remove();
    indicator?.remove();
    drop = null;
  };

  const onUp = (e: PointerEvent) => {
    if (e.pointerId !== pointerId) return;
    if (!begun) {
      end();
      return;
    }
    const target = inside(box.getBoundingClientRect(), e.clientX, e.clientY) ? (drop ?? dropAt(e.clientX, e.clientY)) : null;
    // Resolved while the indicator is still in the box, whose children it shifts.
    const reference = target ? insertionReference(box, target, [pill, ...(indicator ? [indicator] : [])]) : undefined;
    end();
    if (reference === undefined) return;
    box.insertBefore(pill, reference);
    onMoved(pill);
  };

  const onCancel = (e: PointerEvent) => {
    if (e.pointerId === pointerId) end();
  };

  // Capture phase, so an enclosing dialog never sees the Escape that cancels a drag.
  const onKey = (e: KeyboardEvent) => {
    if (!begun || e.key !== 'Escape') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    end();
  };

  window.addEventListener('pointermove', onMove);
  window.addEventListener('pointerup', onUp);
  window.addEventListener('pointercancel', onCancel);
  window.addEventListener('keydown', onKey, true);
  return end;
}
