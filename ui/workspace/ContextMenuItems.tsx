// Draws a context menu's entries as menu items; the copy entry becomes the "Copy" submenu.
import { Fragment, type ReactElement, type ReactNode } from 'react';
import { MenuDivider, MenuItem } from '@fluentui/react-components';
import type { MenuEntry } from './contextMenuEntries';

export interface ContextMenuItemsProps<Id extends string> {
  items: readonly (MenuEntry<Id> | 'divider')[];
  icons: Partial<Record<Id, ReactElement>>;
  copyMenu: ReactNode;
  onChoose(id: Id): void;
}

export function ContextMenuItems<Id extends string>({ items, icons, copyMenu, onChoose }: ContextMenuItemsProps<Id>) {
  return (
    <>
      {items.map((item, i) =>
        item === 'divider' ? (
          <MenuDivider key={`divider-${i}`} />
        ) : item.id === 'copy' ? (
          <Fragment key="copy">{copyMenu}</Fragment>
        ) : (
          <MenuItem
            key={item.id}
            icon={icons[item.id]}
            secondaryContent={item.hint}
            disabled={item.disabled}
            onClick={() => onChoose(item.id)}
          >
            {item.label}
          </MenuItem>
        ),
      )}
    </>
  );
}
