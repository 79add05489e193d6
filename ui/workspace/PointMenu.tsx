// A context menu opened at a point of the window: shown open at once below a zero-size
// anchor at the point, closed by whatever asks (an entry, Escape, a click outside).
import { useCallback, useMemo, type ReactNode } from 'react';
import { Menu, MenuList, MenuPopover, MenuTrigger, type PositioningVirtualElement } from '@fluentui/react-components';

export interface MenuPoint {
  x: number;
  y: number;
}

export interface PointMenuProps {
  position: MenuPoint | null;
  onClose(): void;
  children: ReactNode;
}

export function pointAnchor(x: number, y: number): PositioningVirtualElement {
  const rect = { x, y, top: y, left: x, right: x, bottom: y, width: 0, height: 0 };
  return { getBoundingClientRect: () => ({ ...rect, toJSON: () => rect }) as DOMRect };
}

export function PointMenu({ position, onClose, children }: PointMenuProps) {
  const x = position?.x;
  const y = position?.y;
  // Rebuilt only when the point moves, so a re-render does not move the open menu.
  const anchor = useMemo(() => (x === undefined || y === undefined ? null : pointAnchor(x, y)), [x, y]);
  // Opened without its trigger, the menu would leave the focus where it was, and Escape and
  // the arrow keys would go to the page instead of the menu.
  const focusFirst = useCallback((list: HTMLDivElement | null) => {
    list?.querySelector<HTMLElement>('[role="menuitem"]:not([aria-disabled="true"])')?.focus({ preventScroll: true });
  }, []);
  if (!anchor) return null;
  return (
    <Menu
      open
      onOpenChange={(_, data) => {
        if (!data.open) onClose();
      }}
      positioning={{ target: anchor, position: 'below', align: 'start' }}
    >
      <MenuTrigger disableButtonEnhancement>
        <span aria-hidden="true" style={{ position: 'fixed', width: 0, height: 0, overflow: 'hidden', left: x, top: y }} />
      </MenuTrigger>
      <MenuPopover>
        <MenuList ref={focusFirst}>{children}</MenuList>
      </MenuPopover>
    </Menu>
  );
}
